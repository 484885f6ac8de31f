#include "dictation/AgentFABState.h"

#include <array>
#include <utility>

namespace {

const std::array<std::pair<AgentFABState, const char *>, 4> kRawValues{{
    {AgentFABState::Idle, "idle"},
    {AgentFABState::Listening, "listening"},
    {AgentFABState::Processing, "processing"},
    {AgentFABState::Speaking, "speaking"},
}};

} // namespace

QString rawValue(AgentFABState state)
{
    for (const auto &[candidate, text] : kRawValues) {
        if (candidate == state)
            return QString::fromLatin1(text);
    }
    return {};
}

std::optional<AgentFABState> agentFABStateFromRawValue(const QString &rawValue)
{
    for (const auto &[state, text] : kRawValues) {
        if (rawValue == QLatin1String(text))
            return state;
    }
    return std::nullopt;
}
