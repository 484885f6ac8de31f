#pragma once

#include "dictation/AgentFABState.h"
#include "agent/AgentTurnState.h"
#include "platform/desktop/SecretStore.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AgentSession;
class AudioLevelIndicatorController;
class KeychainHelper;
class NetworkAccess;
class Notifier;
class SpeechKeeper;
class SpeechManager;
class UserDataStore;
class UserDefaults;

// Agent mode: a spoken conversation with the agent, one recorded utterance
// at a time. Switched on, it makes and starts an AgentSession; each
// utterance is recorded, transcribed, corrected by the vocabulary and handed
// to the session as one turn; switched off, it ends the session and stops
// its speech.
//
// The controller alone holds where agent mode stands (off, waiting for an
// utterance, listening, in a turn), the session, and which turn is the
// current one: every change is one of the methods below, announced by
// stateChanged(); what the floating button shows of the session comes with
// buttonStateChanged(). Main thread only.
//
// The session is the seam to the voice agent. `Parts::makeSession` makes one
// per start of agent mode; the controller then uses only AgentSession's
// interface: startSession() at the start, state()/setState() (listening
// when an utterance starts, idle when one is dropped) with onStateChange
// (owned by the controller while the session is current), processUtterance()
// for each turn (the controller waits for it to return, never cancels it),
// shouldStop() after each turn, and endSession() plus tts().stop() at the
// end. A turn still running when agent mode ends keeps its session alive
// until it returns, and then changes nothing.
class AgentModeController : public QObject
{
    Q_OBJECT
public:
    enum class State { Off, Waiting, Listening, InTurn };
    Q_ENUM(State)

    // Recorded seconds below which an utterance is dropped.
    static constexpr double kMinimumUtteranceDuration = 0.3;

    struct Parts
    {
        SpeechManager *speechManager = nullptr;
        // What becomes of the utterances' recordings: the application's one
        // keeper, shared with the dictation; the controller's own when none.
        SpeechKeeper *keeper = nullptr;
        AudioLevelIndicatorController *levelPanel = nullptr;
        Notifier *notifier = nullptr;
        // A new conversation for each start of agent mode (required once a
        // start gets past the key check).
        std::function<std::shared_ptr<AgentSession>()> makeSession;
        // Whether an OpenAI key is stored, answered at once; when empty the
        // keyring is asked, without waiting on it.
        std::function<bool()> hasKey;
        // The user's vocabulary, the transcription language's setting and
        // the upload thread (required once an utterance is transcribed).
        std::function<const UserDataStore &()> userData;
        const UserDefaults *settings = nullptr;
        std::function<NetworkAccess &()> network;
        // The keyring that holds the OpenAI key (required once a start asks
        // it or an utterance is transcribed).
        KeychainHelper *keychain = nullptr;
    };

    explicit AgentModeController(Parts parts, QObject *parent = nullptr);
    // An utterance still recording is dropped: agent mode keeps no speech
    // past the quit.
    ~AgentModeController() override;

    State state() const { return m_state; }
    bool isOn() const { return m_state != State::Off; }
    // Off, with a start waiting on the keyring's answer.
    bool isStarting() const { return m_keyCheck.has_value(); }
    // The current conversation; null while agent mode is off.
    AgentSession *session() const { return m_session.get(); }
    // Counts the turns started; names the current (or last) one.
    quint64 turn() const { return m_turn; }

    // What the floating button shows for a state of the session.
    static AgentFABState buttonState(AgentTurnState state);

    // The agent key: off → waiting with a new session (without an OpenAI
    // key the settings are asked for instead; with a keyring that withholds
    // it the user is told why); any other state → off. The keyring is asked
    // without waiting on it, so the start may come after this returns; a
    // second press meanwhile calls it off.
    void toggle();
    // Ends agent mode at once, whatever it is doing: its own recording is
    // dropped, its turn is left to return into nothing, speech stops; a
    // start waiting on the keyring is called off.
    void stop();
    // The dictation key while agent mode is on: ignored during a turn;
    // waiting → listening; listening → the turn once a whole second is
    // recorded.
    void toggleListening();
    // Waiting → listening; stays waiting when the capture cannot start.
    void startListening();
    // Listening → in a turn, or back to waiting when the utterance is too
    // short.
    void stopListening();
    // The speech manager's maximum length while listening.
    void maximumDurationReached();
    // The speech manager could not open the input after listening began:
    // listening → waiting, and the user is told why, as when it cannot start.
    void startFailed(const QString &description);
    // The utterance could not be written (a full disk): it is dropped, and
    // the user told why.
    void recordingFailed(const QString &description);

signals:
    void stateChanged(AgentModeController::State state);
    void buttonStateChanged(AgentFABState state);
    // Agent mode cannot start without an OpenAI key: the settings open.
    void settingsRequested();
    // Agent mode did not start because the keyring did not hand out the
    // key (locked, refusing, or not answering); `reason` is what the user
    // was told.
    void startRefused(const QString &reason);
    // An utterance is about to be recorded: what the last dictation left on
    // screen goes.
    void aboutToListen();

private:
    void setState(State state);
    QCoro::Task<> runTurn(QUrl recording, std::shared_ptr<AgentSession> session, quint64 turn);
    // Stops the recording of the utterance and drops it.
    void dropRecording();
    bool isCurrent(quint64 turn) const;
    // Back to waiting without a turn, telling the user why.
    void dropUtterance(const QString &title, const QString &body);
    void notify(const QString &title, const QString &body);
    QCoro::Task<> startAfterKeyringAnswers();
    void startWithKey(SecretStore::ReadStatus key);

    Parts m_parts;
    SpeechKeeper *m_keeper;
    // The keyring question under way for a start, if any.
    std::optional<quint64> m_keyCheck;
    quint64 m_keyChecks = 0;
    State m_state = State::Off;
    std::shared_ptr<AgentSession> m_session;
    quint64 m_turn = 0;
};
