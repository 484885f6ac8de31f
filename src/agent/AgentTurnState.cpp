#include "agent/AgentTurnState.h"

#include <array>
#include <utility>

namespace {

const std::array<std::pair<AgentTurnState, const char *>, 6> kRawValues{{
    {AgentTurnState::Idle, "idle"},
    {AgentTurnState::Listening, "listening"},
    {AgentTurnState::Transcribing, "transcribing"},
    {AgentTurnState::Thinking, "thinking"},
    {AgentTurnState::Speaking, "speaking"},
    {AgentTurnState::Action, "action"},
}};

} // namespace

QString rawValue(AgentTurnState state)
{
    for (const auto &[candidate, text] : kRawValues) {
        if (candidate == state)
            return QString::fromLatin1(text);
    }
    return {};
}

std::optional<AgentTurnState> agentTurnStateFromRawValue(const QString &rawValue)
{
    for (const auto &[state, text] : kRawValues) {
        if (rawValue == QLatin1String(text))
            return state;
    }
    return std::nullopt;
}
