#pragma once

#include "AgentTurnState.h"
#include "TTSManager.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

// One spoken conversation with the agent, as the app shell holds it: made
// when agent mode starts, started, handed each transcribed utterance, asked
// after each turn whether to stop, and ended when agent mode stops. The
// voice agent builds the turn itself (request, tools, spoken reply) on top of
// this class. Main thread only.
class AgentSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool shouldStop READ shouldStop NOTIFY shouldStopChanged)
public:
    // An ended session keeps its conversation this long, so agent mode
    // switched on again soon continues it.
    static constexpr std::chrono::milliseconds kConversationExpiry{300000};

    // Idle, not active, no callback; speaks through `tts` (the shared
    // speech output when null).
    explicit AgentSession(TTSManager *tts = nullptr, std::chrono::milliseconds conversationExpiry = kConversationExpiry,
                          QObject *parent = nullptr);
    ~AgentSession() override;

    // The started session that has not ended yet, if any.
    static AgentSession *current();

    // Called with the new state after every assignment of the state, by
    // the owner or by the session itself, even when it does not change.
    std::function<void(AgentTurnState)> onStateChange;

    AgentTurnState state() const { return m_state; }
    void setState(AgentTurnState state);

    bool isActive() const { return m_isActive; }
    // Set once the conversation is to end (a farewell, a reply that ends
    // it); never cleared. The owner reads it after each turn.
    bool shouldStop() const { return m_shouldStop; }

    TTSManager &tts() const { return *m_tts; }
    bool isExpiryPending() const { return m_expiryTimer.isActive(); }

    // Does nothing on an active session. Otherwise: active and current,
    // state idle, and a pending expiry cancelled, so the conversation goes on.
    virtual void startSession();
    // Inactive, state idle, speech stopped, and the conversation's expiry
    // started again from now.
    virtual void endSession();
    // Runs one whole turn for the corrected transcript of one utterance and
    // returns when it is over; never throws (a turn reports its own
    // failures). Without the voice agent a turn has nothing to do.
    virtual QCoro::Task<void> processUtterance(QString text);

signals:
    void stateChanged();
    void isActiveChanged();
    void shouldStopChanged();

protected:
    void setShouldStop(bool shouldStop);
    // The expiry time has passed since the session ended: the voice agent
    // forgets the conversation here.
    virtual void expireConversation();

private:
    void setActive(bool active);

    QPointer<TTSManager> m_tts;
    AgentTurnState m_state = AgentTurnState::Idle;
    bool m_isActive = false;
    bool m_shouldStop = false;
    QTimer m_expiryTimer;
};
