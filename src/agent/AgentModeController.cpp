#include "agent/AgentModeController.h"

#include "agent/AgentLog.h"
#include "agent/AgentSession.h"
#include "dictation/AudioLevelIndicatorController.h"
#include "dictation/CloudTranscription.h"
#include "dictation/CloudTranscriptionError.h"
#include "dictation/DictationController.h"
#include "dictation/FailureNotice.h"
#include "core/Localization.h"
#include "core/MainThread.h"
#include "platform/desktop/Notifier.h"
#include "core/OpenAIClient.h"
#include "dictation/SpeechKeeper.h"
#include "dictation/SpeechManager.h"
#include "core/StandardColors.h"
#include "agent/TTSManager.h"
#include "core/UserDataStore.h"
#include "core/Words.h"

#include <QPointer>

#include <exception>

AgentModeController::AgentModeController(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_keeper(m_parts.keeper ? m_parts.keeper : new SpeechKeeper(QString(), this))
{
}

AgentModeController::~AgentModeController()
{
    if (m_state == State::Listening)
        dropRecording();
    if (m_session)
        m_session->onStateChange = nullptr;
}

void AgentModeController::dropRecording()
{
    if (m_parts.speechManager)
        m_keeper->drop(m_parts.speechManager->stopRecording().toLocalFile());
}

AgentFABState AgentModeController::buttonState(AgentTurnState state)
{
    switch (state) {
    case AgentTurnState::Idle:
        return AgentFABState::Idle;
    case AgentTurnState::Listening:
        return AgentFABState::Listening;
    case AgentTurnState::Speaking:
        return AgentFABState::Speaking;
    case AgentTurnState::Transcribing:
    case AgentTurnState::Thinking:
    case AgentTurnState::Action:
        break;
    }
    return AgentFABState::Processing;
}

void AgentModeController::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

bool AgentModeController::isCurrent(quint64 turn) const
{
    return m_state == State::InTurn && m_turn == turn;
}

void AgentModeController::notify(const QString &title, const QString &body)
{
    if (m_parts.notifier)
        m_parts.notifier->post(title, body);
}

void AgentModeController::toggle()
{
    TARNEL_ASSERT_MAIN_THREAD();
    // Switching off needs no key: it is never refused.
    if (m_state != State::Off) {
        stop();
        return;
    }
    if (m_keyCheck) {
        // Pressed again while the keyring is asked: the user changed their
        // mind, and the answer will start nothing.
        m_keyCheck.reset();
        qCInfo(lcAgent) << "Agent mode start called off while the keyring was asked";
        return;
    }
    if (m_parts.hasKey) {
        startWithKey(m_parts.hasKey() ? SecretStore::ReadStatus::Found : SecretStore::ReadStatus::NotFound);
        return;
    }
    startAfterKeyringAnswers();
}

QCoro::Task<> AgentModeController::startAfterKeyringAnswers()
{
    const QPointer<AgentModeController> self(this);
    const quint64 check = ++m_keyChecks;
    m_keyCheck = check;
    // The keyring may take seconds (a prompt, a service slow to start); the
    // hot keys and the button keep answering meanwhile.
    QCoro::Task<KeychainHelper::Lookup> looking = OpenAIClient::lookupKey(*m_parts.keychain);
    const KeychainHelper::Lookup found = co_await std::move(looking);
    if (!self || m_keyCheck != check)
        co_return;
    m_keyCheck.reset();
    startWithKey(found.status);
}

void AgentModeController::startWithKey(SecretStore::ReadStatus key)
{
    switch (key) {
    case SecretStore::ReadStatus::Found:
        break;
    case SecretStore::ReadStatus::NotFound:
        qCInfo(lcAgent) << "Agent mode needs an OpenAI key; opening the settings";
        emit settingsRequested();
        return;
    case SecretStore::ReadStatus::Locked:
    case SecretStore::ReadStatus::Unavailable:
    case SecretStore::ReadStatus::Refused: {
        // The key may well be there: asking for it again would not help.
        const QString reason = CloudTranscriptionError::keyringFailure(key).description();
        qCWarning(lcAgent) << "Agent mode not started: the keyring did not hand out the key";
        FailureNotice::tell(m_parts.notifier, m_parts.levelPanel, QStringLiteral("Tarnel Agent"), reason);
        emit startRefused(reason);
        return;
    }
    }

    Q_ASSERT(m_parts.makeSession);
    std::shared_ptr<AgentSession> session = m_parts.makeSession();
    // Only the current session's states reach the button: stop() takes the
    // callback away from a session it ends.
    session->onStateChange = [self = QPointer(this)](AgentTurnState state) {
        if (self)
            emit self->buttonStateChanged(buttonState(state));
    };
    session->startSession();
    m_session = std::move(session);
    qCInfo(lcAgent) << "Agent mode on";
    setState(State::Waiting);
    emit buttonStateChanged(AgentFABState::Idle);
}

void AgentModeController::stop()
{
    TARNEL_ASSERT_MAIN_THREAD();
    // A start still waiting on the keyring is called off too.
    m_keyCheck.reset();
    if (m_state == State::Off)
        return;
    // The utterance is abandoned: nothing will read its file.
    if (m_state == State::Listening)
        dropRecording();
    std::shared_ptr<AgentSession> session = std::move(m_session);
    if (session) {
        // Silence at once.
        session->tts().stop();
        session->endSession();
        session->onStateChange = nullptr;
    }
    if (m_parts.levelPanel)
        m_parts.levelPanel->hide();
    qCInfo(lcAgent) << "Agent mode off";
    // A turn still running is no longer current: it returns into nothing.
    setState(State::Off);
}

void AgentModeController::toggleListening()
{
    TARNEL_ASSERT_MAIN_THREAD();
    switch (m_state) {
    case State::Off:
        return;
    case State::InTurn:
        qCDebug(lcAgent) << "Press ignored: turn" << m_turn << "is running";
        return;
    case State::Waiting:
        startListening();
        return;
    case State::Listening: {
        const double recorded = m_parts.speechManager ? m_parts.speechManager->recordingDuration() : 0.0;
        if (recorded >= DictationController::kMinimumStopDuration)
            stopListening();
        else
            qCDebug(lcAgent) << "Press after" << recorded << "s taken as a slip; listening goes on";
        return;
    }
    }
}

void AgentModeController::startListening()
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (m_state != State::Waiting)
        return;
    emit aboutToListen();
    if (m_parts.levelPanel) {
        m_parts.levelPanel->configure(L(QStringLiteral("status_recording")), StandardColors::green, false);
        m_parts.levelPanel->show();
    }
    if (m_parts.speechManager) {
        try {
            m_parts.speechManager->startRecording(DictationController::kMaximumRecordingDuration,
                                                  SpeechKeeper::Road::Agent);
        } catch (const std::exception &error) {
            startFailed(FailureNotice::text(error));
            return;
        }
    }
    qCDebug(lcAgent) << "Listening";
    setState(State::Listening);
    // Only once the capture runs: a start that failed leaves the button idle.
    m_session->setState(AgentTurnState::Listening);
}

void AgentModeController::startFailed(const QString &description)
{
    TARNEL_ASSERT_MAIN_THREAD();
    // Waiting while startListening() runs; listening when the input failed
    // later.
    if (m_state != State::Waiting && m_state != State::Listening)
        return;
    qCWarning(lcAgent) << "Could not start listening:" << description;
    if (m_parts.levelPanel)
        m_parts.levelPanel->hide();
    if (m_state == State::Listening) {
        setState(State::Waiting);
        if (m_session)
            m_session->setState(AgentTurnState::Idle);
        emit buttonStateChanged(AgentFABState::Idle);
    }
    FailureNotice::tell(m_parts.notifier, m_parts.levelPanel, L(QStringLiteral("notif_error")), description);
}

void AgentModeController::maximumDurationReached()
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (m_state != State::Listening)
        return;
    notify(QStringLiteral("Tarnel"), L(QStringLiteral("recording_auto_stop")));
    stopListening();
}

void AgentModeController::recordingFailed(const QString &description)
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (m_state != State::Listening)
        return;
    qCWarning(lcAgent) << "Utterance dropped: the recording could not be written";
    dropRecording();
    if (m_session)
        m_session->setState(AgentTurnState::Idle);
    dropUtterance(L(QStringLiteral("notif_error")), description);
}

void AgentModeController::stopListening()
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (m_state != State::Listening)
        return;
    SpeechManager *speech = m_parts.speechManager;
    // Nothing was heard: the audio server has not answered yet.
    if (const std::optional<QString> failure = speech ? speech->stopUnopened() : std::nullopt) {
        startFailed(*failure);
        return;
    }
    const quint64 turn = ++m_turn;
    setState(State::InTurn);

    // Read before the stop, which refreshes it.
    const double recorded = speech ? speech->recordingDuration() : 0.0;
    const QUrl recording = speech ? speech->stopRecording() : QUrl();

    if (recorded >= kMinimumUtteranceDuration) {
        qCDebug(lcAgent) << "Turn" << turn << "after" << recorded << "s of speech; transcribing";
        m_keeper->holdUtterance(recording.toLocalFile());
        runTurn(recording, m_session, turn);
        return;
    }
    qCInfo(lcAgent) << "Utterance dropped:" << recorded << "s is too short";
    m_keeper->drop(recording.toLocalFile());
    dropUtterance(QStringLiteral("Tarnel Agent"),
                  L(QStringLiteral("agent_recording_too_short")).arg(QString::asprintf("%.1f", recorded)));
}

void AgentModeController::dropUtterance(const QString &title, const QString &body)
{
    if (m_parts.levelPanel) {
        m_parts.levelPanel->configure(L(QStringLiteral("agent_mode_ready")), StandardColors::blue, false);
        m_parts.levelPanel->hide();
    }
    setState(State::Waiting);
    emit buttonStateChanged(AgentFABState::Idle);
    notify(title, body);
}

QCoro::Task<> AgentModeController::runTurn(QUrl recording, std::shared_ptr<AgentSession> session, quint64 turn)
{
    const QPointer<AgentModeController> self(this);

    if (m_parts.levelPanel)
        m_parts.levelPanel->configure(L(QStringLiteral("status_transcribing")), StandardColors::orange, true);

    QString transcript;
    if (!recording.isEmpty()) {
        std::optional<QString> failure;
        try {
            const CloudTranscription transcription(m_parts.network(), *m_parts.keychain);
            transcript = co_await transcription.transcribe(recording.toLocalFile(),
                                                           CloudTranscription::languageSetting(*m_parts.settings));
        } catch (const std::exception &error) {
            failure = FailureNotice::text(error);
        }
        if (failure) {
            // A controller that went left the utterance to the keeper.
            if (!self)
                co_return;
            m_keeper->drop(recording.toLocalFile());
            // Agent mode ended (and maybe started again) during the upload:
            // it let go of this turn, which leaves everything to whatever
            // runs now.
            if (!isCurrent(turn))
                co_return;
            qCWarning(lcAgent) << "Turn" << turn << "could not be transcribed:" << *failure;
            dropUtterance(QStringLiteral("Tarnel"),
                          L(QStringLiteral("agent_transcription_error")));
            session->setState(AgentTurnState::Idle);
            co_return;
        }
    }

    if (!self)
        co_return;
    const QString corrected = m_parts.userData().applyVocabulary(transcript);
    m_keeper->drop(recording.toLocalFile());
    if (!isCurrent(turn))
        co_return;

    if (splitIntoWords(corrected).isEmpty()) {
        qCInfo(lcAgent) << "Turn" << turn << "holds no words";
        dropUtterance(QStringLiteral("Tarnel"), L(QStringLiteral("agent_no_text_detected")));
        session->setState(AgentTurnState::Idle);
        co_return;
    }

    if (m_parts.levelPanel)
        m_parts.levelPanel->configure(L(QStringLiteral("agent_thinking")), StandardColors::orange, true);
    emit buttonStateChanged(AgentFABState::Processing);

    qCDebug(lcAgent) << "Turn" << turn << "handed to the session";
    co_await session->processUtterance(corrected);

    // As after the upload: a turn that outlived its agent mode neither ends
    // the mode running now nor touches its state.
    if (!self || !isCurrent(turn)) {
        qCDebug(lcAgent) << "Turn" << turn << "returned after agent mode let go of it";
        co_return;
    }
    if (session->shouldStop()) {
        qCInfo(lcAgent) << "Turn" << turn << "over; the session asked to stop";
        stop();
        co_return;
    }
    qCInfo(lcAgent) << "Turn" << turn << "over";
    if (m_parts.levelPanel)
        m_parts.levelPanel->hide();
    setState(State::Waiting);
    emit buttonStateChanged(AgentFABState::Idle);
}
