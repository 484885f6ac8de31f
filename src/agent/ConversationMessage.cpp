#include "agent/ConversationMessage.h"

#include <array>
#include <utility>

namespace {

using Role = ConversationMessage::Role;

const std::array<std::pair<Role, const char *>, 6> kRawValues{{
    {Role::System, "system"},
    {Role::User, "user"},
    {Role::Assistant, "assistant"},
    {Role::ToolCall, "toolCall"},
    {Role::ToolResult, "toolResult"},
    {Role::NowPlaying, "nowPlaying"},
}};

} // namespace

ConversationMessage::ConversationMessage(Role role, QString content)
    : id(QUuid::createUuid())
    , role(role)
    , content(std::move(content))
    , timestamp(QDateTime::currentDateTime())
{
}

QString rawValue(ConversationMessage::Role role)
{
    for (const auto &[candidate, text] : kRawValues) {
        if (candidate == role)
            return QString::fromLatin1(text);
    }
    return {};
}

std::optional<ConversationMessage::Role> conversationRoleFromRawValue(const QString &rawValue)
{
    for (const auto &[role, text] : kRawValues) {
        if (rawValue == QLatin1String(text))
            return role;
    }
    return std::nullopt;
}

size_t qHash(ConversationMessage::Role role, size_t seed) noexcept
{
    return qHash(rawValue(role), seed);
}
