#include "dictation/DictationController.h"

#include "dictation/AudioLevelIndicatorController.h"
#include "platform/x11/Clipboard.h"
#include "dictation/CloudTranscription.h"
#include "platform/network/NetworkAccess.h"
#include "dictation/CloudTranscriptionError.h"
#include "core/CustomPromptStore.h"
#include "dictation/DictationLog.h"
#include "dictation/FailureNotice.h"
#include "platform/x11/KeySynth.h"
#include "core/Localization.h"
#include "core/MainThread.h"
#include "platform/desktop/Notifier.h"
#include "dictation/PasteActionController.h"
#include "dictation/PasteModeChoiceController.h"
#include "dictation/PostProcessingManager.h"
#include "core/Scheduler.h"
#include "dictation/ProcessingOverlayController.h"
#include "dictation/SpeechKeeper.h"
#include "dictation/SpeechManager.h"
#include "core/StandardColors.h"
#include "core/UserDataStore.h"
#include "core/UserDefaults.h"
#include "core/Words.h"


#include <exception>

namespace {

const QString kAgentProfile = QStringLiteral("agent_profile");
const QString kHasChosenPasteMode = QStringLiteral("has_chosen_paste_mode");
const QString kPasteModeDirect = QStringLiteral("paste_mode_direct");
// The profile key of the paste-target chooser, whatever profile rewrote the text.
const QString kNoProfile = QStringLiteral("none");

QString profileKey(const UserDefaults &settings)
{
    return settings.stringValue(kAgentProfile).value_or(kNoProfile);
}

} // namespace

DictationController::DictationController(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_keeper(m_parts.keeper ? m_parts.keeper : new SpeechKeeper(m_parts.failedRecordingFolder, this))
    , m_ownKeeper(m_parts.keeper ? nullptr : m_keeper)
    , m_scheduler(*m_parts.scheduler)
    , m_settings(*m_parts.settings)
{
    if (!m_parts.frontWindow)
        m_parts.frontWindow = &ActiveWindow::current;
    connect(m_keeper, &SpeechKeeper::keptChanged, this, &DictationController::failedRecordingChanged);
}

bool DictationController::hasFailedRecording() const
{
    return m_keeper->hasKept();
}

QString DictationController::failedRecordingPath() const
{
    return m_keeper->keptPath();
}

DictationController::~DictationController()
{
    cancelPendingPaste();
    holdUnfinishedRecording();
    // The keeper keeps what waits for its text as it goes: a keeper of the
    // controller's own goes now, the application's with the application.
    delete m_ownKeeper;
}

void DictationController::holdUnfinishedRecording()
{
    if (m_state != State::Recording || !m_parts.speechManager)
        return;
    SpeechManager *speech = m_parts.speechManager;
    const double recorded = speech->recordingDuration();
    // The stop completes the file's header.
    const QString file = speech->stopRecording().toLocalFile();
    // No file: the input never opened, and nothing was heard.
    if (file.isEmpty())
        return;
    if (recorded >= kMinimumDictationDuration)
        m_keeper->hold(m_dictation, file, m_previousApp);
    else
        m_keeper->drop(file);
}

ProcessingOverlayController *DictationController::pasteHint() const
{
    return m_parts.pasteHint ? m_parts.pasteHint() : nullptr;
}

PasteActionController *DictationController::pasteTargetChooser() const
{
    return m_parts.pasteTargetChooser ? m_parts.pasteTargetChooser() : nullptr;
}

PasteModeChoiceController *DictationController::pasteModeChooser() const
{
    return m_parts.pasteModeChooser ? m_parts.pasteModeChooser() : nullptr;
}

void DictationController::cancelPendingPaste()
{
    if (m_pendingPaste) {
        m_scheduler.cancel(m_pendingPaste);
        m_pendingPaste = 0;
    }
}

void DictationController::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

bool DictationController::isCurrent(quint64 dictation) const
{
    return m_state == State::Processing && m_dictation == dictation;
}

void DictationController::notify(const QString &title, const QString &body)
{
    if (m_parts.notifier)
        m_parts.notifier->post(title, body);
}

void DictationController::toggle()
{
    TARNEL_ASSERT_MAIN_THREAD();
    // One dictation at a time: the next begins once this one has pasted,
    // failed or been dropped.
    if (m_state == State::Processing) {
        qCDebug(lcDictation) << "Press ignored: dictation" << m_dictation << "is being processed";
        return;
    }
    emit toggled();

    if (m_state == State::Recording) {
        const double recorded = m_parts.speechManager ? m_parts.speechManager->recordingDuration() : 0.0;
        if (recorded >= kMinimumStopDuration)
            stop();
        else
            qCDebug(lcDictation) << "Press after" << recorded << "s taken as a slip; recording goes on";
        return;
    }
    start();
}

void DictationController::closeLeftovers()
{
    TARNEL_ASSERT_MAIN_THREAD();
    // A paste of the last dictation still waiting for its window would land
    // in the middle of the new recording.
    cancelPendingPaste();
    PasteActionController *targetChooser = pasteTargetChooser();
    if (targetChooser)
        targetChooser->cancelPendingPaste();
    if (ProcessingOverlayController *hint = pasteHint())
        hint->hide();
    if (targetChooser)
        targetChooser->dismiss();
    if (PasteModeChoiceController *modeChooser = pasteModeChooser())
        modeChooser->close();
}

void DictationController::start()
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (m_state != State::Idle)
        return;
    const quint64 dictation = ++m_dictation;

    closeLeftovers();
    if (AudioLevelIndicatorController *panel = m_parts.levelPanel) {
        const std::optional<CustomPrompt> profile = m_parts.prompts().prompt(profileKey(m_settings));
        panel->configure(profile ? profile->name : L(QStringLiteral("prompt_cleanup")), StandardColors::red, false);
        panel->show();
    }
    m_previousApp = m_parts.frontWindow();

    if (m_parts.speechManager) {
        try {
            m_parts.speechManager->startRecording(kMaximumRecordingDuration);
        } catch (const std::exception &error) {
            startFailed(FailureNotice::text(error));
            return;
        }
    }
    qCDebug(lcDictation) << "Dictation" << dictation << "recording";
    setState(State::Recording);
}

void DictationController::startFailed(const QString &description)
{
    TARNEL_ASSERT_MAIN_THREAD();
    // Idle while start() runs; recording when the input failed later.
    if (m_state == State::Processing)
        return;
    qCWarning(lcDictation) << "Dictation" << m_dictation << "could not start recording:" << description;
    if (m_parts.levelPanel)
        m_parts.levelPanel->hide();
    setState(State::Idle);
    FailureNotice::tell(m_parts.notifier, m_parts.levelPanel, L(QStringLiteral("notif_error")), description);
}

void DictationController::maximumDurationReached()
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (m_state != State::Recording)
        return;
    qCDebug(lcDictation) << "Dictation" << m_dictation << "reached the maximum length";
    notify(QStringLiteral("Tarnel"), L(QStringLiteral("recording_auto_stop")));
    stop();
}

void DictationController::stop()
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (m_state != State::Recording)
        return;
    const quint64 dictation = m_dictation;
    SpeechManager *speech = m_parts.speechManager;
    // Nothing was heard: the audio server has not answered yet (or its
    // refusal is on its way), which is what the user learns, not that no
    // words were found.
    if (const std::optional<QString> failure = speech ? speech->stopUnopened() : std::nullopt) {
        startFailed(*failure);
        return;
    }
    if (m_parts.levelPanel)
        m_parts.levelPanel->configure(L(QStringLiteral("status_transcribing")), StandardColors::orange, true);
    setState(State::Processing);

    // The recorded time moves in steps of the speech manager's timer; read
    // it before the stop refreshes it.
    const double recorded = speech ? speech->recordingDuration() : 0.0;
    const QUrl recording = speech ? speech->stopRecording() : QUrl();

    if (recording.isEmpty()) {
        qCWarning(lcDictation) << "Dictation" << dictation << "stopped without a recording file";
        notify(L(QStringLiteral("notif_no_text")), L(QStringLiteral("notif_no_text_desc")));
        endProcessing();
        return;
    }
    if (recorded < kMinimumDictationDuration) {
        qCInfo(lcDictation) << "Dictation" << dictation << "dropped:" << recorded << "s is too short";
        m_keeper->drop(recording.toLocalFile());
        endProcessing();
        notify(QStringLiteral("Tarnel"), L(QStringLiteral("recording_too_short")));
        return;
    }
    qCDebug(lcDictation) << "Dictation" << dictation << "stopped after" << recorded << "s; transcribing";
    m_keeper->hold(dictation, recording.toLocalFile(), m_previousApp);
    transcribe(recording.toLocalFile(), dictation, false);
}

void DictationController::recordingFailed(const QString &description)
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (m_state != State::Recording)
        return;
    const quint64 dictation = m_dictation;
    qCWarning(lcDictation) << "Dictation" << dictation << "ended: the recording could not be written";
    setState(State::Processing);
    const QUrl recording = m_parts.speechManager ? m_parts.speechManager->stopRecording() : QUrl();
    if (!recording.isEmpty())
        m_keeper->hold(dictation, recording.toLocalFile(), m_previousApp);
    fail(dictation, false, description);
}

void DictationController::retry()
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (!m_keeper->hasKept()) {
        qCInfo(lcDictation) << "Retry ignored: no recording is kept";
        return;
    }
    if (m_state != State::Idle) {
        qCInfo(lcDictation) << "Retry ignored: dictation" << m_dictation
                            << (m_state == State::Recording ? "is recording" : "is being transcribed");
        notify(QStringLiteral("Tarnel"), L(QStringLiteral("retry_busy")));
        return;
    }
    if (m_keeper->isSettling()) {
        // Sent now, the file in place would be the older recording, and the
        // newer one would be deleted at the delivery of the older's text.
        if (!std::exchange(m_retryWaiting, true)) {
            qCInfo(lcDictation) << "Retry waits for the kept recording to be in place";
            retryOnceSettled();
        }
        return;
    }
    const QString file = m_keeper->recordingToRetry();
    if (file.isEmpty()) {
        qCWarning(lcDictation) << "Retry refused: the kept recording holds no audio";
        closeRetryNotice();
        notify(L(QStringLiteral("notif_error")), L(QStringLiteral("retry_unreadable")));
        return;
    }
    const quint64 dictation = ++m_dictation;
    closeLeftovers();
    // The paste goes where the dictation sent again was meant to go.
    m_previousApp = m_keeper->keptWindow();
    m_keeper->holdForRetry(dictation);
    if (m_parts.levelPanel) {
        m_parts.levelPanel->configure(L(QStringLiteral("status_transcribing")), StandardColors::orange, true);
        m_parts.levelPanel->show();
    }
    setState(State::Processing);
    qCInfo(lcDictation) << "Dictation" << dictation << "sends the kept recording again";
    transcribe(file, dictation, true);
}

QCoro::Task<> DictationController::retryOnceSettled()
{
    const QPointer<DictationController> self(this);
    QCoro::Task<> settling = m_keeper->settled();
    co_await settling;
    if (!self)
        co_return;
    m_retryWaiting = false;
    retry();
}

void DictationController::endProcessing()
{
    if (m_parts.levelPanel)
        m_parts.levelPanel->hide();
    setState(State::Idle);
}

QCoro::Task<> DictationController::transcribe(QString file, quint64 dictation, bool retrying)
{
    const QPointer<DictationController> self(this);
    QString transcript;
    std::optional<QString> failure;
    bool keyMissing = false;
    try {
        const CloudTranscription transcription(m_parts.network(), *m_parts.keychain);
        QCoro::Task<QString> transcribing = transcription.transcribe(file, CloudTranscription::languageSetting(m_settings));
        transcript = co_await std::move(transcribing);
    } catch (const CloudTranscriptionError &error) {
        failure = error.description();
        keyMissing = error.isMissingKey();
    } catch (const std::exception &error) {
        failure = FailureNotice::text(error);
    }
    // A controller that went left the recording of its unfinished dictation
    // to the keeper. Nothing but this task ends a dictation being processed;
    // the check keeps a task that outlived its dictation harmless.
    if (!self || !isCurrent(dictation))
        co_return;
    if (failure) {
        qCWarning(lcDictation) << "Dictation" << dictation << "could not be transcribed:" << *failure;
        co_await fail(dictation, retrying, *failure, keyMissing);
        co_return;
    }

    // Transcribed: the notification offering its retry has served. The
    // recording itself waits for the text's delivery.
    if (retrying)
        closeRetryNotice();

    const QString corrected = m_parts.userData().applyVocabulary(transcript);
    if (splitIntoWords(corrected).isEmpty()) {
        qCInfo(lcDictation) << "Dictation" << dictation << "holds no words";
        m_keeper->delivered(dictation);
        notify(L(QStringLiteral("notif_no_text")), L(QStringLiteral("notif_no_text_desc")));
        endProcessing();
        co_return;
    }

    std::optional<QString> rewritten;
    try {
        QCoro::Task<QString> rewriting = PostProcessingManager::process(
            profileKey(m_settings), corrected, {m_settings, m_parts.prompts(), m_parts.userData(), m_parts.network().manager()});
        rewritten = co_await std::move(rewriting);
    } catch (const std::exception &error) {
        // Any failure of the rewriting: the corrected text is pasted as is.
        qCWarning(lcDictation) << "Dictation" << dictation
                               << "could not be rewritten; pasting it as corrected:" << FailureNotice::text(error);
    }
    if (!self || !isCurrent(dictation))
        co_return;
    if (!rewritten)
        notify(L(QStringLiteral("notif_error")), L(QStringLiteral("notif_ai_failed")));
    if (m_parts.levelPanel)
        m_parts.levelPanel->hide();
    pasteResult(rewritten.value_or(corrected));
}

QCoro::Task<> DictationController::fail(quint64 dictation, bool retrying, QString body, bool keyMissing)
{
    const QPointer<DictationController> self(this);
    // The user's speech outlives the failure: it replaces the recording
    // kept before, and waits for a retry once the cause is mended.
    const bool recorded = m_keeper->holds(dictation);
    QCoro::Task<SpeechKeeper::Kept> keeping = m_keeper->failed(dictation);
    const SpeechKeeper::Kept where = co_await keeping;
    if (!self)
        co_return;
    const bool kept = where != SpeechKeeper::Kept::No;
    // The user learns when a restart would lose the speech.
    if (!retrying && recorded && where == SpeechKeeper::Kept::ForThisSession)
        body += QLatin1Char('\n') + L(QStringLiteral("recording_kept_session"));
    else if (!retrying && recorded && where == SpeechKeeper::Kept::No)
        body += QLatin1Char('\n') + L(QStringLiteral("recording_not_kept"));
    if (!isCurrent(dictation))
        co_return;
    endProcessing();
    QList<Notifier::Action> actions;
    if (keyMissing) {
        // The text says where the key goes; where the server shows buttons,
        // the notification also takes the user there, as does a click on it
        // (the key "default").
        const QString open = L(QStringLiteral("dictation_open_settings"));
        const auto openSettings = [self] {
            if (self)
                emit self->keySettingsRequested();
        };
        actions.append({QStringLiteral("default"), open, openSettings});
        actions.append({QStringLiteral("open-settings"), open, openSettings});
    }
    if (kept) {
        actions.append({QStringLiteral("retry"), L(QStringLiteral("action_retry")), [self] {
                            if (self)
                                emit self->retryRequested();
                        }});
    }
    // One notification offers the retry: the latest.
    closeRetryNotice();
    const quint64 notice =
        FailureNotice::tell(m_parts.notifier, m_parts.levelPanel, L(QStringLiteral("notif_error")), body, actions);
    if (kept)
        m_retryNotice = notice;
}

void DictationController::closeRetryNotice()
{
    if (m_retryNotice && m_parts.notifier)
        m_parts.notifier->close(m_retryNotice);
    m_retryNotice = 0;
}

void DictationController::pasteResult(const QString &text)
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (m_state == State::Recording)
        return;
    const bool delivering = m_state == State::Processing;
    setState(State::Idle);
    Clipboard::setText(text);
    // The text is delivered: only now has its speech served.
    if (delivering)
        m_keeper->delivered(m_dictation);
    emit pasted();

    if (!m_settings.boolValue(kHasChosenPasteMode)) {
        qCInfo(lcDictation) << "Dictation" << m_dictation << "on the clipboard; asking how to paste";
        if (PasteModeChoiceController *modeChooser = pasteModeChooser()) {
            modeChooser->show([self = QPointer(this)](bool direct) {
                if (!self)
                    return;
                if (direct)
                    self->directPaste();
                else if (PasteActionController *chooser = self->pasteTargetChooser())
                    chooser->show(kNoProfile);
            });
        }
        return;
    }
    if (m_settings.boolValue(kPasteModeDirect)) {
        directPaste();
    } else {
        qCInfo(lcDictation) << "Dictation" << m_dictation << "on the clipboard; offering the targets";
        if (PasteActionController *chooser = pasteTargetChooser())
            chooser->show(kNoProfile);
    }
}

void DictationController::directPaste()
{
    if (!m_previousApp) {
        qCInfo(lcDictation) << "Dictation" << m_dictation << "on the clipboard; no window was in front";
        showPasteHint();
        return;
    }
    m_previousApp->activate();
    cancelPendingPaste();
    m_pendingPaste = m_scheduler.schedule(this, kPasteDelay, [this] {
        m_pendingPaste = 0;
        pasteIntoPreviousApp();
    });
}

void DictationController::pasteIntoPreviousApp()
{
    // The window may have closed, or the window manager refused to bring it
    // back: Ctrl+V would go to whatever has the keyboard now (an address
    // bar sends it off to a search engine). The text stays on the clipboard.
    if (m_parts.frontWindow() != m_previousApp) {
        qCInfo(lcDictation) << "Dictation" << m_dictation
                            << "on the clipboard; its window did not come back to the front";
        showPasteHint();
        return;
    }
    simulatePaste();
}

void DictationController::simulatePaste()
{
    // Without synthetic keys the text waits on the clipboard, and the hint
    // says how to paste it.
    if (KeySynth::isTrusted() && KeySynth::sendPaste()) {
        qCInfo(lcDictation) << "Dictation" << m_dictation << "pasted into the window it came from";
        return;
    }
    qCInfo(lcDictation) << "Dictation" << m_dictation << "on the clipboard; synthetic keys cannot paste here";
    showPasteHint();
}

void DictationController::showPasteHint()
{
    if (ProcessingOverlayController *hint = pasteHint())
        hint->showPasteHint();
}
