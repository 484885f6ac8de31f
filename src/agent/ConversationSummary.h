#pragma once

#include "agent/ConversationMessage.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

class DatabaseManager;
class QNetworkAccessManager;
class UserDefaults;

// Keeps the gist of an expired conversation: the backend's agent-proxy
// function ("start" action) summarises what the user and the agent said, and
// the summary becomes a memory of category "context", from which later
// sessions' user context is built. The request carries no credential at all,
// only the installation's anonymous id.
namespace ConversationSummary {

inline constexpr std::chrono::milliseconds requestTimeout{15000};
// Characters of each message that go into the request.
inline constexpr int messageExcerptLength = 200;
inline constexpr const char *userIdKey = "agent_user_id";
inline constexpr const char *memoryCategory = "context";

struct Services
{
    std::function<QUrl()> backendBase; // the backend's address when empty
    UserDefaults *defaults = nullptr; // where the installation's id is kept (required)
    QNetworkAccessManager *network = nullptr; // what the request goes through (required)
    DatabaseManager *database = nullptr; // where the summary is saved (required)
    std::function<QDateTime()> clock; // local now when empty
    std::chrono::milliseconds timeout = requestTimeout;
};

// Summarises the user and assistant messages of `history` and saves the
// summary as a memory "[yyyy-MM-dd HH:mm] <summary>". Never fails: nothing
// to summarise, a failed request, a status other than 200, an answer without
// summary text or a store that cannot be written end it without a trace
// (beyond the log). Works on its own copy, so the conversation may be
// cleared at once, and the caller may drop the returned task: it then runs
// to its end on its own. Main thread.
QCoro::Task<void> summarizeConversation(QList<ConversationMessage> history, Services services);

// "role: content" lines of the user and assistant messages, each content cut
// to its first 200 characters, joined by line feeds.
QString conversationText(const QList<ConversationMessage> &history);

// The instruction the conversation text is appended to.
QString summaryInstruction();

// The summary carried by an answer's "message.output.delta" events, in order,
// up to "[DONE]".
QString summaryFromAnswer(const QByteArray &body);

// The anonymous id of this installation: the stored "agent_user_id", or a new
// UUID (upper case, like the app's other ids) stored there first.
QString agentUserId(UserDefaults &defaults);

} // namespace ConversationSummary
