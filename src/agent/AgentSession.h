#pragma once

#include "agent/AgentEvent.h"
#include "agent/AgentTurnState.h"
#include "agent/ConversationMessage.h"
#include "agent/ReplySpeaker.h"
#include "agent/TTSManager.h"
#include "agent/ToolResult.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class AgentProxy;
class AgentToolRegistry;
class ConversationKeeper;

// One spoken conversation with the agent, as the app shell holds it: made
// when agent mode starts, started, handed each transcribed utterance, asked
// after each turn whether to stop, and ended when agent mode stops.
//
// A turn (processUtterance) filters and corrects the utterance, sends it
// through the proxy client, speaks the reply as it is read, runs the model's
// function calls through the tool registry and sends their results back, at
// most nine times a turn. It never throws: every failure ends in a spoken
// text or in silence, with the state back to idle.
//
// The conversation outlives the session: an ended session hands its record
// to the conversation keeper, which forgets it after the expiry time unless
// agent mode starts again first. Main thread only.
class AgentSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool shouldStop READ shouldStop NOTIFY shouldStopChanged)
public:
    // An ended session's conversation is kept this long, so agent mode
    // switched on again soon continues it.
    static constexpr std::chrono::milliseconds kConversationExpiry{300000};
    // Follow-up requests (with tool results) one turn may send.
    static constexpr int kMaxFollowUps = 9;
    static constexpr const char *kStopMarker = "[STOP_AGENT]";

    // What a session works with: the speech output, proxy client, tool
    // registry and conversation keeper it is given (each one required where
    // the session reaches it: the speech output always, the others once a
    // session starts or a turn runs), and the user context's refresh (none
    // when empty). The reply language comes from the settings when empty.
    struct Parts
    {
        TTSManager *tts = nullptr;
        AgentProxy *proxy = nullptr;
        AgentToolRegistry *tools = nullptr;
        ConversationKeeper *keeper = nullptr;
        std::function<void()> refreshUserContext;
        std::function<QString(const QString &utterance)> responseLanguage;
        // Listens for the user's voice while a reply is spoken (the
        // microphone's monitor when empty).
        ReplySpeaker::MonitorStarter startVoiceMonitor;
        std::chrono::milliseconds conversationExpiry = kConversationExpiry;
    };

    // Idle, not active, no callback; speaks through `tts`.
    explicit AgentSession(TTSManager *tts, std::chrono::milliseconds conversationExpiry = kConversationExpiry,
                          QObject *parent = nullptr);
    explicit AgentSession(Parts parts, QObject *parent = nullptr);
    ~AgentSession() override;

    // Called with the new state after every assignment of the state, by
    // the owner or by the session itself, even when it does not change.
    std::function<void(AgentTurnState)> onStateChange;

    AgentTurnState state() const { return m_state; }
    void setState(AgentTurnState state);

    bool isActive() const { return m_isActive; }
    // Set once the conversation is to end (a farewell, a reply that ends
    // it); never cleared. The owner reads it after each turn.
    bool shouldStop() const { return m_shouldStop; }

    // The session's own record: user messages, tool calls and results, and
    // the replies the turns recorded.
    const QList<ConversationMessage> &conversationHistory() const { return m_history; }
    // The last reply, rate-limit text or error text a turn recorded.
    const std::optional<QString> &lastAssistantMessage() const { return m_lastAssistantMessage; }
    // The language the current turn answers in.
    const std::optional<QString> &currentResponseLang() const { return m_currentResponseLang; }

    TTSManager &tts() const { return *m_tts; }
    bool isExpiryPending() const;

    // Does nothing on an active session. Otherwise: active and current,
    // state idle, a pending expiry cancelled (the conversation goes on), and
    // the user context rebuilt from the memories.
    virtual void startSession();
    // Inactive, state idle, speech stopped, the conversation kept for the
    // expiry time from now. A turn still running stops at its next step:
    // nothing more is sent or spoken.
    virtual void endSession();
    // Runs one whole turn for the corrected transcript of one utterance and
    // returns when it is over; never throws. The session must outlive it.
    virtual QCoro::Task<void> processUtterance(QString text);

    // Speaks one text in the turn's language, without its emoji, and
    // returns when the speech ends or is stopped (nothing when speech is off).
    QCoro::Task<void> speakReply(QString text);

signals:
    void stateChanged();
    void isActiveChanged();
    void shouldStopChanged();

protected:
    void setShouldStop(bool shouldStop);
    // The keeper forgot the conversation: so does this ended session.
    virtual void expireConversation();

private:
    // One turn, step by step. A step that gives nothing (or false) has
    // ended the turn: endSession() was called meanwhile, a failure was
    // spoken, or the reply had the last word.
    struct ReplyBatch;
    QCoro::Task<void> runTurn(QString text);
    // A dropped utterance or a farewell, answered without the model: true.
    QCoro::Task<bool> answerWithoutRequest(QString text);
    // The corrected utterance to the model; its reply's events.
    QCoro::Task<std::optional<QList<AgentEvent>>> send(QString text, quint64 turn);
    // Reads one reply into `batch`, queuing its sentences for speech and
    // keeping its calls; false when a refusal was spoken instead.
    QCoro::Task<bool> readReply(QList<AgentEvent> events, ReplyBatch &batch, quint64 turn);
    // A reply without calls: spoken to its end (or the farewell of a reply
    // that ends the conversation).
    QCoro::Task<void> speakLastReply(ReplyBatch &batch, quint64 turn);
    // What the reply said before its calls, then the calls in order.
    QCoro::Task<std::optional<QList<ToolResult>>> runTools(ReplyBatch &batch, quint64 turn);
    // The results back to the model; its next reply's events.
    QCoro::Task<std::optional<QList<AgentEvent>>> followUp(QList<ToolResult> results, quint64 turn);
    // Awaits one request of the turn; a failure is logged as `what` and
    // spoken.
    QCoro::Task<std::optional<QList<AgentEvent>>> awaitReply(QCoro::Task<QList<AgentEvent>> request, const char *what,
                                                             quint64 turn);
    QCoro::Task<void> endWithError();
    bool endedSince(quint64 turn) const { return m_endCount != turn; }
    void setActive(bool active);
    void record(ConversationMessage::Role role, const QString &content);

    AgentProxy &proxy() const;
    AgentToolRegistry &tools() const;
    ConversationKeeper &keeper() const;

    Parts m_parts;
    QPointer<TTSManager> m_tts;
    AgentTurnState m_state = AgentTurnState::Idle;
    bool m_isActive = false;
    bool m_shouldStop = false;
    QList<ConversationMessage> m_history;
    std::optional<QString> m_lastAssistantMessage;
    std::optional<QString> m_currentResponseLang;
    // Moves on at every endSession(), so a turn can tell it should stop.
    quint64 m_endCount = 0;
};
