#include "agent/AgentSession.h"

#include "agent/AgentEvent.h"
#include "agent/AgentLog.h"
#include "agent/AgentProxy.h"
#include "agent/AgentToolRegistry.h"
#include "agent/ConversationKeeper.h"
#include "core/Localization.h"
#include "agent/ReplyBuffer.h"
#include "agent/ResponseLanguage.h"
#include "agent/SentenceQueue.h"
#include "agent/TTSManager.h"
#include "agent/ToolResult.h"
#include "agent/UtteranceFilters.h"

#include <exception>

namespace {

const QString kImpossible = QStringLiteral(": action impossible.");

} // namespace

AgentSession::AgentSession(TTSManager *tts, std::chrono::milliseconds conversationExpiry, QObject *parent)
    : AgentSession(Parts{.tts = tts, .conversationExpiry = conversationExpiry}, parent)
{
}

AgentSession::AgentSession(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_tts(m_parts.tts)
{
    Q_ASSERT(m_parts.tts);
}

AgentSession::~AgentSession() = default;

AgentProxy &AgentSession::proxy() const
{
    Q_ASSERT(m_parts.proxy);
    return *m_parts.proxy;
}

AgentToolRegistry &AgentSession::tools() const
{
    Q_ASSERT(m_parts.tools);
    return *m_parts.tools;
}

ConversationKeeper &AgentSession::keeper() const
{
    Q_ASSERT(m_parts.keeper);
    return *m_parts.keeper;
}

bool AgentSession::isExpiryPending() const
{
    return keeper().isExpiryPending();
}

void AgentSession::setState(AgentTurnState state)
{
    m_state = state;
    emit stateChanged();
    if (onStateChange)
        onStateChange(m_state);
}

void AgentSession::startSession()
{
    if (m_isActive)
        return;
    setActive(true);
    setState(AgentTurnState::Idle);

    // A session made after the last one ended carries on its record, as
    // the proxy client carries on its conversation.
    const QList<ConversationMessage> kept = keeper().resume();
    if (proxy().conversationMessages().isEmpty()) {
        m_history.clear();
        m_lastAssistantMessage.reset();
    } else if (m_history.isEmpty()) {
        m_history = kept;
    }

    if (m_parts.refreshUserContext)
        m_parts.refreshUserContext();
}

void AgentSession::endSession()
{
    ++m_endCount;
    setActive(false);
    setState(AgentTurnState::Idle);
    if (m_tts)
        m_tts->stop();
    keeper().keep(m_history, m_parts.conversationExpiry);
    connect(&keeper(), &ConversationKeeper::expired, this, &AgentSession::expireConversation, Qt::UniqueConnection);
}

void AgentSession::setShouldStop(bool shouldStop)
{
    if (m_shouldStop == shouldStop)
        return;
    m_shouldStop = shouldStop;
    emit shouldStopChanged();
}

void AgentSession::expireConversation()
{
    if (m_isActive)
        return;
    m_history.clear();
    m_lastAssistantMessage.reset();
}

void AgentSession::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    emit isActiveChanged();
}

void AgentSession::record(ConversationMessage::Role role, const QString &content)
{
    m_history.append(ConversationMessage(role, content));
}

QCoro::Task<void> AgentSession::speakReply(QString text)
{
    co_await ReplySpeaker::speakReply(*this, std::move(text), m_currentResponseLang);
}

QCoro::Task<void> AgentSession::processUtterance(QString text)
{
    try {
        co_await runTurn(std::move(text));
    } catch (const std::exception &error) {
        qCWarning(lcAgent) << "agent turn failed:" << error.what();
        setState(AgentTurnState::Idle);
    } catch (...) {
        qCWarning(lcAgent) << "agent turn failed";
        setState(AgentTurnState::Idle);
    }
}

QCoro::Task<void> AgentSession::endWithError()
{
    const QString message = L(QStringLiteral("agent_error"));
    m_lastAssistantMessage = message;
    record(ConversationMessage::Role::Assistant, message);
    co_await speakReply(message);
    setState(AgentTurnState::Idle);
}

// One batch: the events of one reply, the sentences queued for speech as
// they come, and the calls the reply asks for. It lives for the whole pass,
// tools and follow-up included.
struct AgentSession::ReplyBatch
{
    explicit ReplyBatch(AgentSession &session)
        : speaker(ReplySpeaker::run(QPointer<AgentSession>(&session), queue, session.m_currentResponseLang,
                                    session.m_parts.startVoiceMonitor))
    {}

    std::shared_ptr<SentenceQueue> queue = std::make_shared<SentenceQueue>();
    ReplyBuffer buffer{*queue};
    QCoro::Task<void> speaker;
    QList<AgentEvent::FunctionCall> calls;
};

QCoro::Task<void> AgentSession::runTurn(QString text)
{
    // endSession() during the turn (Escape, the agent toggle): the turn
    // sends and speaks nothing more, and leaves the state to the owner.
    const quint64 turn = m_endCount;

    m_currentResponseLang = m_parts.responseLanguage
        ? m_parts.responseLanguage(text)
        : ResponseLanguage::detectResponseLanguage(text, m_parts.tts->settings());
    QCoro::Task<bool> screening = answerWithoutRequest(text);
    if (co_await std::move(screening))
        co_return;

    QCoro::Task<std::optional<QList<AgentEvent>>> sending = send(text, turn);
    std::optional<QList<AgentEvent>> events = co_await std::move(sending);
    for (int followUps = 0; events; ++followUps) {
        ReplyBatch batch(*this);
        QCoro::Task<bool> reading = readReply(*events, batch, turn);
        if (!co_await std::move(reading))
            co_return;
        if (batch.calls.isEmpty()) {
            QCoro::Task<void> speaking = speakLastReply(batch, turn);
            co_await std::move(speaking);
            co_return;
        }
        QCoro::Task<std::optional<QList<ToolResult>>> running = runTools(batch, turn);
        const std::optional<QList<ToolResult>> results = co_await std::move(running);
        if (!results)
            co_return;
        if (followUps == kMaxFollowUps) {
            qCInfo(lcAgent) << "tool passes stopped after" << kMaxFollowUps << "follow-ups";
            proxy().closeOpenCalls();
            setState(AgentTurnState::Idle);
            co_return;
        }
        QCoro::Task<std::optional<QList<AgentEvent>>> following = followUp(*results, turn);
        events = co_await std::move(following);
    }
}

QCoro::Task<bool> AgentSession::answerWithoutRequest(QString text)
{
    if (UtteranceFilters::isTooShort(text) || UtteranceFilters::isArtefact(text)) {
        qCInfo(lcAgent) << "utterance dropped";
        setState(AgentTurnState::Idle);
        co_return true;
    }
    if (UtteranceFilters::isFarewell(text)) {
        qCInfo(lcAgent) << "farewell";
        co_await speakReply(L(QStringLiteral("agent_goodbye")));
        setShouldStop(true);
        setState(AgentTurnState::Idle);
        co_return true;
    }
    co_return false;
}

QCoro::Task<std::optional<QList<AgentEvent>>> AgentSession::send(QString text, quint64 turn)
{
    const QString requestText = UtteranceFilters::withMemoriseCue(UtteranceFilters::applyWordFixes(text));
    record(ConversationMessage::Role::User, requestText);
    setState(AgentTurnState::Thinking);
    const bool newConversation = proxy().conversationMessages().isEmpty();
    QCoro::Task<QList<AgentEvent>> request = proxy().sendMessage(requestText, newConversation);
    QCoro::Task<std::optional<QList<AgentEvent>>> reply = awaitReply(std::move(request), "agent request", turn);
    co_return co_await std::move(reply);
}

QCoro::Task<std::optional<QList<AgentEvent>>> AgentSession::followUp(QList<ToolResult> results, quint64 turn)
{
    QCoro::Task<QList<AgentEvent>> request = proxy().sendToolResults(std::move(results));
    QCoro::Task<std::optional<QList<AgentEvent>>> reply = awaitReply(std::move(request), "follow-up request", turn);
    co_return co_await std::move(reply);
}

QCoro::Task<std::optional<QList<AgentEvent>>> AgentSession::awaitReply(QCoro::Task<QList<AgentEvent>> request,
                                                                       const char *what, quint64 turn)
{
    QList<AgentEvent> events;
    bool failed = false;
    try {
        events = co_await std::move(request);
    } catch (const std::exception &error) {
        qCWarning(lcAgent) << what << "failed:" << error.what();
        failed = true;
    }
    if (endedSince(turn))
        co_return std::nullopt;
    if (failed) {
        co_await endWithError();
        co_return std::nullopt;
    }
    co_return events;
}

QCoro::Task<bool> AgentSession::readReply(QList<AgentEvent> events, ReplyBatch &batch, quint64 turn)
{
    for (const AgentEvent &event : std::as_const(events)) {
        if (m_shouldStop)
            break;
        if (const AgentEvent::TextDelta *delta = event.asTextDelta()) {
            if (batch.buffer.addDelta(delta->text))
                setState(AgentTurnState::Speaking);
        } else if (const AgentEvent::FunctionCall *call = event.asFunctionCall()) {
            batch.calls.append(*call);
            setState(AgentTurnState::Action);
            record(ConversationMessage::Role::ToolCall, QStringLiteral("Outil: ") + call->name);
        } else if (const AgentEvent::RateLimited *limited = event.asRateLimited()) {
            batch.queue->stop();
            m_lastAssistantMessage = limited->message;
            record(ConversationMessage::Role::Assistant, limited->message);
            co_await speakReply(limited->message);
            if (!endedSince(turn))
                setState(AgentTurnState::Idle);
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<void> AgentSession::speakLastReply(ReplyBatch &batch, quint64 turn)
{
    const QString final = batch.buffer.text().trimmed();
    if (final.contains(QLatin1String(kStopMarker))) {
        batch.queue->stop();
        m_tts->stop();
        co_await speakReply(L(QStringLiteral("agent_goodbye")));
        setShouldStop(true);
        if (!endedSince(turn))
            setState(AgentTurnState::Idle);
        co_return;
    }
    if (!final.isEmpty()) {
        record(ConversationMessage::Role::Assistant, final);
        m_lastAssistantMessage = final;
    }
    const bool sentenceQueued = batch.buffer.hasQueuedSentence();
    if (!batch.buffer.text().mid(batch.buffer.sentencePosition()).trimmed().isEmpty() && !sentenceQueued)
        setState(AgentTurnState::Speaking);
    batch.buffer.finish();
    batch.queue->close();
    if (sentenceQueued) {
        co_await batch.speaker;
    } else {
        batch.queue->stop();
        if (!final.isEmpty() && !endedSince(turn)) {
            setState(AgentTurnState::Speaking);
            co_await speakReply(final);
        }
    }
    if (!endedSince(turn))
        setState(AgentTurnState::Idle);
}

QCoro::Task<std::optional<QList<ToolResult>>> AgentSession::runTools(ReplyBatch &batch, quint64 turn)
{
    // What was said before the calls, then the calls one after the other.
    batch.queue->stop();
    const QString before = batch.buffer.text().trimmed();
    if (!before.isEmpty())
        co_await speakReply(before);
    if (endedSince(turn))
        co_return std::nullopt;

    QList<ToolResult> results;
    for (const AgentEvent::FunctionCall &call : std::as_const(batch.calls)) {
        QString result;
        try {
            result = co_await tools().executeTool(call.name, call.arguments);
        } catch (const std::exception &error) {
            qCWarning(lcAgent) << "tool" << call.name << "failed:" << error.what();
            result = call.name + kImpossible;
        } catch (...) {
            qCWarning(lcAgent) << "tool" << call.name << "failed";
            result = call.name + kImpossible;
        }
        record(ConversationMessage::Role::ToolResult, result);
        results.append(ToolResult{call.toolCallId, result});
        if (endedSince(turn)) {
            proxy().closeOpenCalls();
            co_return std::nullopt;
        }
    }
    co_return results;
}
