/*
 * Builds and sends the agent backend's requests and keeps the conversation between them.
 * sendMessage() reads the OpenAI key, picks a category through the classifier, adds the user's
 * message and, on the first message only, a context preamble, then posts the whole list.
 * sendToolResults() continues the same conversation with tool outputs and the category chosen
 * last. Both go through send() and streamEvents(), which hand the streamed reply to an
 * AgentReplyStream built from m_conversation and return its events. Before each request and after
 * a failed one, closeOpenCalls() gives every unanswered function call an output, so no call is
 * left without one.
 */
#include "agent/AgentProxy.h"

#include "agent/AgentLog.h"
#include "agent/AgentProxyError.h"
#include "agent/AgentReplyStream.h"
#include "agent/CalendarSummary.h"
#include "agent/ConversationSummary.h"
#include "agent/InstructionsFile.h"
#include "agent/NotionWorkspaceSummary.h"
#include "core/OpenAIClient.h"
#include "agent/ToolsetSelection.h"

#include "core/BuildSecrets.h"
#include "core/Endpoints.h"
#include "platform/network/NetworkAccess.h"
#include "skills/SkillManager.h"
#include "skills/SkillPreferences.h"
#include "dictation/SystemError.h"
#include "core/UserDefaults.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>

#include <QCoro/QCoroNetworkReply>

namespace {

// Keys of the JSON items that make up the conversation sent to the backend.
const QString kRole = QStringLiteral("role");
const QString kContent = QStringLiteral("content");
const QString kType = QStringLiteral("type");
const QString kCallId = QStringLiteral("call_id");
const QString kFunctionCall = QStringLiteral("function_call");
const QString kFunctionCallOutput = QStringLiteral("function_call_output");

QJsonObject message(const QString &role, const QString &content)
{
    return QJsonObject{{kRole, role}, {kContent, content}};
}

QJsonObject callOutput(const QString &callId, const QString &output)
{
    return QJsonObject{{kType, kFunctionCallOutput}, {kCallId, callId}, {QStringLiteral("output"), output}};
}

// Function-call items carry no role, so only messages from the user count here; shortened() cuts
// the conversation only at these.
bool isUserMessage(const QJsonObject &item)
{
    const QJsonValue role = item.value(kRole);
    return role.isString() && role.toString() == QLatin1String("user");
}

// Refreshes run on their own; nobody waits for them and they report nothing.
QCoro::Task<void> refreshNotionCache(std::shared_ptr<NotionWorkspaceSummary> notion)
{
    try {
        co_await notion->refreshWorkspaceCache();
    } catch (...) {
        qCWarning(lcAgent) << "Notion workspace refresh failed";
    }
}

QCoro::Task<void> refreshCalendarCache(std::shared_ptr<CalendarSummary> calendars)
{
    try {
        co_await calendars->refreshCalendarsCache();
    } catch (...) {
        qCWarning(lcAgent) << "calendar cache refresh failed";
    }
}

template<typename T>
void runDetached(QCoro::Task<T> task)
{
    // A task dropped before it ends frees itself when it ends.
    Q_UNUSED(task);
}

} // namespace

// Missing optional services get defaults, so later code can dereference notion, calendars,
// instructions and clock without checks; the four asserted ones have no default and must be given.
AgentProxy::AgentProxy(Services services)
    : m_services(std::move(services))
{
    if (!m_services.backendBase)
        m_services.backendBase = [] { return Endpoints::base(Endpoints::Service::Backend); };
    Q_ASSERT(m_services.keychain && m_services.skills && m_services.defaults && m_services.network);
    if (!m_services.notion)
        m_services.notion = std::make_shared<NotionWorkspaceSummary>();
    if (!m_services.calendars)
        m_services.calendars = std::make_shared<CalendarSummary>();
    if (!m_services.instructions)
        m_services.instructions = [] { return InstructionsFile::read(); };
    if (!m_services.clock)
        m_services.clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_classifier = std::make_unique<CategoryClassifier>(*m_services.skills, *m_services.network, *m_services.keychain,
                                                        m_services.openAIKey,
                                                        m_services.classifierTimeout);
}

AgentProxy::~AgentProxy() = default;

void AgentProxy::clearConversation()
{
    m_currentCategory.reset();
    m_conversation.clear();
}

void AgentProxy::setNotionWorkspace(std::shared_ptr<NotionWorkspaceSummary> notion)
{
    // A null argument is replaced by an empty summary, keeping m_services.notion non-null for
    // sendMessage() and preamble().
    m_services.notion = notion ? std::move(notion) : std::make_shared<NotionWorkspaceSummary>();
}

void AgentProxy::setCalendars(std::shared_ptr<CalendarSummary> calendars)
{
    m_services.calendars = calendars ? std::move(calendars) : std::make_shared<CalendarSummary>();
}

QString AgentProxy::agentUserId() const
{
    return ConversationSummary::agentUserId(*m_services.defaults);
}

QCoro::Task<QList<AgentEvent>> AgentProxy::sendMessage(QString text, bool forceClassify)
{
    QCoro::Task<std::optional<QString>> reading = OpenAIClient::readKey(*m_services.keychain, m_services.openAIKey);
    const std::optional<QString> key = co_await std::move(reading);
    // An empty stored key is treated as no key at all.
    if (!key || key->isEmpty()) {
        qCInfo(lcAgent) << "agent request: no OpenAI key";
        throw AgentProxyError::noAPIKey();
    }
    // Choosing the category also stores it in m_currentCategory, which sendToolResults() needs
    // later.
    const QString category = co_await decideCategory(text, forceClassify);
    bool notionToken = false;
    // The Notion token matters only for the preamble and the Notion refresh, and both happen only
    // on the first message.
    if (m_conversation.isEmpty()) {
        QCoro::Task<bool> asking = m_services.notion->hasToken();
        notionToken = co_await std::move(asking);
    }

    // Calls left unanswered by the previous turn get their outputs here, before the new user
    // message, so each call is followed by its output.
    closeOpenCalls();
    const QJsonObject userItem = message(QStringLiteral("user"), text);
    // The preamble goes into the request only and never into m_conversation, so later requests do
    // not carry it.
    QList<QJsonObject> items = m_conversation;
    items.append(userItem);
    if (m_conversation.isEmpty()) {
        items = preamble(notionToken) + items;
        startCacheRefreshes(notionToken);
    }

    // The request carries the conversation whole; only what is kept for the
    // next ones is shortened.
    const bool overCap = m_conversation.size() >= conversationCap;
    m_conversation.append(userItem);
    if (overCap)
        m_conversation = shortened(m_conversation);

    co_return co_await send(makeRequest(*key, category, items));
}

QCoro::Task<QList<AgentEvent>> AgentProxy::sendToolResults(QList<ToolResult> results)
{
    QCoro::Task<std::optional<QString>> reading = OpenAIClient::readKey(*m_services.keychain, m_services.openAIKey);
    const std::optional<QString> key = co_await std::move(reading);
    if (!key) {
        qCInfo(lcAgent) << "tool results: no OpenAI key";
        throw AgentProxyError::noAPIKey();
    }
    // m_currentCategory is set by the first sendMessage() and cleared by clearConversation(), so
    // tool results sent with no message since then throw here.
    if (!m_currentCategory)
        throw AgentProxyError::noConversation();
    const QString category = *m_currentCategory;

    for (const ToolResult &result : results)
        m_conversation.append(callOutput(result.toolCallId, result.result));
    closeOpenCalls();

    co_return co_await send(makeRequest(*key, category, m_conversation));
}

// First pass gathers every call id that already has an output; second pass answers each remaining
// call once, its name joined to impossibleActionSuffix, and appends those outputs at the end.
void AgentProxy::closeOpenCalls()
{
    QSet<QString> answered;
    for (const QJsonObject &item : std::as_const(m_conversation)) {
        if (item.value(kType).toString() == kFunctionCallOutput)
            answered.insert(item.value(kCallId).toString());
    }
    QList<QJsonObject> outputs;
    for (const QJsonObject &item : std::as_const(m_conversation)) {
        if (item.value(kType).toString() != kFunctionCall)
            continue;
        const QString callId = item.value(kCallId).toString();
        if (answered.contains(callId))
            continue;
        // Marking the id answered keeps a call id that appears twice from getting two outputs.
        answered.insert(callId);
        outputs.append(callOutput(callId, item.value(QStringLiteral("name")).toString()
                                              + QString::fromLatin1(impossibleActionSuffix)));
    }
    if (!outputs.isEmpty())
        qCInfo(lcAgent) << "answering" << outputs.size() << "unanswered tool calls as impossible";
    m_conversation += outputs;
}

// Keeps an opening and a recent tail, each starting or ending at a user message. Say
// keptOpeningItems is 4, keptRecentItems 6, and 20 items have user messages at 0, 3, 5, 10, 15 and
// 17: the first scan goes 4, 3 and stops, so items 0 to 2 stay; the second starts at max(3, 14) =
// 14 and finds 15, so 15 to 19 stay.
QList<QJsonObject> AgentProxy::shortened(const QList<QJsonObject> &items)
{
    const qsizetype count = items.size();
    qsizetype openingEnd = 0;
    // Index 0 is never tested, so if the only user message in the opening is the first item,
    // openingEnd stays 0 and no opening is kept.
    for (qsizetype i = std::min<qsizetype>(keptOpeningItems, count - 1); i > 0; --i) {
        if (isUserMessage(items.at(i))) {
            openingEnd = i;
            break;
        }
    }
    // With no user message in the recent window, recentStart stays at count and no tail is kept.
    qsizetype recentStart = count;
    for (qsizetype i = std::max<qsizetype>(openingEnd, count - keptRecentItems); i < count; ++i) {
        if (isUserMessage(items.at(i))) {
            recentStart = i;
            break;
        }
    }
    return items.mid(0, openingEnd) + items.mid(recentStart);
}

QCoro::Task<QString> AgentProxy::decideCategory(const QString &text, bool forceClassify)
{
    // A forced classification replaces the category without asking about a topic switch.
    if (forceClassify) {
        const QString category = co_await m_classifier->classifyCategory(text);
        m_currentCategory = category;
        co_return category;
    }
    if (m_currentCategory) {
        const QString current = *m_currentCategory;
        const QString answer = co_await m_classifier->checkTopicSwitch(text, current);
        // The classifier may answer with its sameCategory marker or repeat the current name;
        // either keeps the category.
        if (answer == QLatin1String(CategoryClassifier::sameCategory) || answer == current)
            co_return current;
        qCInfo(lcAgent) << "topic switch:" << current << "->" << answer;
        m_currentCategory = answer;
        co_return answer;
    }
    // A first message that is not force-classified is not sent to the classifier and gets the
    // fallback category.
    const QString general = QString::fromLatin1(CategoryClassifier::fallbackCategory);
    m_currentCategory = general;
    // A copy: the task's result is moved from what co_return names.
    co_return general;
}

AgentProxy::SkillParts AgentProxy::skillParts(const QString &category) const
{
    // A skill bound to the category gives only its preferences; a skill whose name is the category
    // also gives its own prompt; neither gives empty parts.
    if (const std::optional<Skill> skill = m_services.skills->skillForCategory(category))
        return {preferenceLines(skill->preferences), std::nullopt};
    if (const std::optional<Skill> skill = m_services.skills->skillNamed(category))
        return {preferenceLines(skill->preferences), skill->prompt};
    return {};
}

// Parts are joined by blank lines into one user message, followed by a fixed assistant
// acknowledgement; with no parts, no preamble is sent.
QList<QJsonObject> AgentProxy::preamble(bool notionToken)
{
    QStringList parts;
    if (m_userContext && !m_userContext->isEmpty())
        parts << *m_userContext;
    // The settings page promises that the agent knows what the user wrote in
    // their personal-instructions file, so it goes with the other context.
    if (const std::optional<QString> instructions = m_services.instructions()) {
        const QString trimmed = instructions->trimmed();
        if (!trimmed.isEmpty())
            parts << QString::fromLatin1(instructionsHeading) + QLatin1Char('\n') + trimmed;
    }
    if (notionToken) {
        if (const std::optional<QString> summary = m_services.notion->workspaceSummary())
            parts << *summary;
    }
    // Calendar context is added only when calendar access is full; the Notion summary needs the
    // token.
    if (m_services.calendars->hasFullAccess()) {
        if (const std::optional<QString> summary = m_services.calendars->calendarsSummary())
            parts << *summary;
    }
    if (parts.isEmpty())
        return {};
    return {message(QStringLiteral("user"), parts.join(QStringLiteral("\n\n"))),
            message(QStringLiteral("assistant"), QString::fromUtf8(preambleAcknowledgement))};
}

void AgentProxy::startCacheRefreshes(bool notionToken)
{
    if (notionToken) {
        const double refreshedAt = m_services.defaults->doubleValue(QString::fromLatin1(notionCacheTimestampKey));
        const double now = double(m_services.clock().toSecsSinceEpoch());
        // A stored timestamp of 0 counts as never refreshed. For example, refreshed at 1000 and
        // now 5000 gives an age of 4000 seconds, compared against notionCacheMaxAge's count.
        if (refreshedAt == 0 || now - refreshedAt > double(notionCacheMaxAge.count()))
            runDetached(refreshNotionCache(m_services.notion));
    }
    if (m_services.calendars->hasFullAccess())
        runDetached(refreshCalendarCache(m_services.calendars));
}

AgentProxyRequest AgentProxy::makeRequest(const QString &key, const QString &category,
                                          const QList<QJsonObject> &items) const
{
    // A backend base that yields no endpoint URL ends the request before anything is sent.
    const std::optional<QUrl> url = AgentProxyRequest::endpoint(m_services.backendBase());
    if (!url) {
        qCWarning(lcAgent) << "agent request: the backend address is not a URL";
        throw AgentProxyError::invalidURL();
    }
    const ToolSet toolset = ToolsetSelection::toolsetForCategory(category, *m_services.skills, *m_services.defaults);
    const SkillParts skill = skillParts(category);

    AgentProxyRequest request;
    request.url = *url;
    request.backendToken = BuildSecrets::backendBearerToken(*m_services.defaults);
    request.appKey = BuildSecrets::backendAppKey(*m_services.defaults);
    request.openAIKey = key;
    for (const QJsonObject &item : items)
        request.messages.append(item);
    request.model = toolset.model;
    request.category = category;
    // The spoken-language setting is passed on only when it is set and not empty.
    const std::optional<QString> language = m_services.defaults->stringValue(QString::fromLatin1(spokenLanguageKey));
    if (language && !language->isEmpty())
        request.language = language;
    request.tools = toolset.toolsArray();
    request.preferences = skill.preferences;
    request.customPrompt = skill.customPrompt;
    qCInfo(lcAgent) << "agent request: category" << category << "model" << toolset.model << "items" << items.size()
                    << "tools" << toolset.tools.size();
    return request;
}

QCoro::Task<QList<AgentEvent>> AgentProxy::send(AgentProxyRequest request)
{
    // Failures propagate unchanged; closeOpenCalls() first answers calls that the reply stored
    // before failing.
    try {
        co_return co_await streamEvents(std::move(request));
    } catch (...) {
        // Calls stored before the failure will never get their results.
        closeOpenCalls();
        throw;
    }
}

QCoro::Task<QList<AgentEvent>> AgentProxy::streamEvents(AgentProxyRequest request)
{
    const QNetworkRequest networkRequest = request.toNetworkRequest(m_services.timeout);
    const QByteArray body = QJsonDocument(request.body()).toJson(QJsonDocument::Compact);
    ReplyPtr reply(m_services.network->post(networkRequest, body));
    QNetworkReply *const raw = reply.get();

    // Lines are handled as they arrive, so the calls that completed before a
    // failure are stored. The body of a refusal is never read.
    const auto stream = std::make_shared<AgentReplyStream>(m_conversation);
    // Only a reply with status 200 is fed to the stream, so a refusal's body is never parsed.
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, stream] {
        if (raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200 || stream->isDone())
            return;
        stream->feed(raw->readAll());
        // Nothing after "[DONE]" counts: stop the transfer rather than wait
        // for the backend to close it.
        if (stream->isDone())
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    // Resumes once the reply has finished, including after the abort above.
    co_await raw;

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer came back: a network error if the reply reports one,
    // otherwise an invalid response.
    if (!status.isValid()) {
        if (raw->error() != QNetworkReply::NoError) {
            qCWarning(lcAgent) << "agent request failed:" << raw->error();
            throw SystemError(SystemError::Kind::Network, raw->errorString());
        }
        throw AgentProxyError::invalidResponse();
    }
    switch (status.toInt()) {
    case 200:
        break;
    case 429:
        qCWarning(lcAgent) << "agent request: rate limited";
        // Rate limiting and a refused key return a single rateLimited event carrying a message for
        // the user instead of throwing.
        co_return QList<AgentEvent>{AgentEvent::rateLimited(QStringLiteral("Limite OpenAI atteinte. Reessaie dans un instant."))};
    case 401:
        qCWarning(lcAgent) << "agent request: key refused";
        co_return QList<AgentEvent>{AgentEvent::rateLimited(QStringLiteral("Cle invalide. Verifie dans les reglages."))};
    default:
        qCWarning(lcAgent) << "agent request: HTTP" << status.toInt();
        throw AgentProxyError::httpError(status.toInt());
    }

    // A reply stopped by the abort after "[DONE]" ends with an error, so the error check happens
    // only when the stream is not yet done; then the rest of the body is fed and any error means
    // the reply was cut off.
    if (!stream->isDone()) {
        stream->feed(raw->readAll());
        if (raw->error() != QNetworkReply::NoError) {
            qCWarning(lcAgent) << "agent reply cut off:" << raw->error();
            throw SystemError(SystemError::Kind::Network, raw->errorString());
        }
    }
    // finish() runs on every successful path, including one where "[DONE]" never came.
    stream->finish();
    qCInfo(lcAgent) << "agent reply:" << stream->events().size() << "events";
    const QList<AgentEvent> events = stream->events();
    co_return events;
}
