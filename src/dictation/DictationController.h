#pragma once

#include "dictation/SpeechKeeper.h"
#include "platform/x11/ActiveWindow.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class AudioLevelIndicatorController;
class CustomPromptStore;
class KeychainHelper;
class NetworkAccess;
class Notifier;
class PasteActionController;
class PasteModeChoiceController;
class ProcessingOverlayController;
class Scheduler;
class SpeechManager;
class UserDataStore;
class UserDefaults;

// One dictation at a time, from the first press to the pasted text: it
// records, has the recording transcribed, corrected by the vocabulary and
// rewritten by the chosen profile, puts the result on the clipboard and
// pastes it into the window that was in front, or offers the paste choosers.
//
// The controller alone holds where the dictation stands (idle, recording,
// processing) and which dictation that is; every change of it is one of the
// methods below, and is announced by stateChanged() for the views that
// follow it (the floating button, the tray icon). It drives its own panels
// (level panel, paste hint, choosers) directly. Main thread only; every
// method returns with its effects done, apart from the waits of the
// processing (upload, rewriting, the paste's delay).
class DictationController : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Recording, Processing };
    Q_ENUM(State)

    // Recorded seconds a second press needs before it stops the recording,
    // and below which a stopped dictation is dropped.
    static constexpr double kMinimumStopDuration = 1.0;
    static constexpr double kMinimumDictationDuration = SpeechKeeper::kMinimumDictationDuration;
    // A recording stops by itself after this many seconds.
    static constexpr double kMaximumRecordingDuration = 300.0;
    // Time the window brought back to the front gets before Ctrl+V.
    static constexpr std::chrono::milliseconds kPasteDelay{500};
    // How long the floating button shows its success look after a paste.
    static constexpr double kSuccessDisplaySeconds = 3.0;

    // What a dictation works with. A missing panel's steps are skipped; with
    // no speech manager nothing is recorded and each stop finds no text.
    struct Parts
    {
        SpeechManager *speechManager = nullptr;
        AudioLevelIndicatorController *levelPanel = nullptr;
        // The paste hint and choosers, made when first asked for (at the
        // first dictation); none when empty.
        std::function<ProcessingOverlayController *()> pasteHint;
        std::function<PasteActionController *()> pasteTargetChooser;
        std::function<PasteModeChoiceController *()> pasteModeChooser;
        Notifier *notifier = nullptr;
        // The window in front; the window manager's active window when empty.
        std::function<std::optional<ActiveWindow>()> frontWindow;
        // Runs the paste's delay (required).
        Scheduler *scheduler = nullptr;
        // The settings (paste mode, rewriting profile, transcription
        // language) and the network the recording is sent on (required; the
        // network reached when a dictation first needs it).
        UserDefaults *settings = nullptr;
        std::function<NetworkAccess &()> network;
        // What becomes of the recordings: the application's one keeper,
        // shared with agent mode; when none, the controller's own, keeping a
        // failed dictation's recording in `failedRecordingFolder` (Tarnel's
        // data folder when empty).
        SpeechKeeper *keeper = nullptr;
        QString failedRecordingFolder;
        // The rewriting profiles and the user's vocabulary and template
        // variables (required), reached when a dictation first needs them.
        std::function<const CustomPromptStore &()> prompts;
        std::function<const UserDataStore &()> userData;
        // The keyring that holds the OpenAI key (required once a dictation
        // is transcribed).
        KeychainHelper *keychain = nullptr;
    };

    explicit DictationController(Parts parts, QObject *parent = nullptr);
    // A dictation still recording or waiting for its text (transcribed,
    // rewritten, or sent again) leaves its recording to the keeper, which
    // keeps it for a retry as it keeps a failed one's: the quit of the app (a
    // logout, SIGTERM, SIGHUP) loses no speech.
    ~DictationController() override;

    State state() const { return m_state; }
    bool isIdle() const { return m_state == State::Idle; }
    // Counts the dictations started; names the current (or last) one.
    quint64 dictation() const { return m_dictation; }
    // The window in front when the last recording started; the direct
    // paste brings it back.
    std::optional<ActiveWindow> previousApp() const { return m_previousApp; }
    // The recording of the last failed dictation is kept for a retry.
    bool hasFailedRecording() const;
    QString failedRecordingPath() const;

    // The dictation key and the floating button: ignored while processing;
    // starts a recording when idle; stops it once a whole second is
    // recorded (an earlier press is taken as a slip).
    void toggle();
    // Idle → recording; stays idle when the capture cannot start (the user
    // is told why).
    void start();
    // The speech manager could not open the input after start() returned:
    // recording → idle, and the user is told why, as when it cannot start.
    void startFailed(const QString &description);
    // Recording → processing, or back to idle when there is nothing to
    // transcribe.
    void stop();
    // The speech manager's maximum length: the user is told, then stop().
    void maximumDurationReached();
    // The speech manager could not write the recording (a full disk): the
    // recording ends, the user is told, and what was written is kept for a
    // retry.
    void recordingFailed(const QString &description);
    // Idle → processing: sends the kept recording again, and goes on as a
    // dictation would, with the window of that dictation as the paste's
    // target. Does nothing when no recording is kept; tells the user when
    // not idle; a kept file whose header is stale is completed and sent,
    // one that holds no audio is refused. A recording still on its way into
    // the data folder (the one launch found) is sent once it is there.
    void retry();
    // The last step: processing → idle with `text` on the clipboard, pasted
    // as the user chose; the dictation's recording has then served. From
    // idle it only pastes.
    void pasteResult(const QString &text);
    // Takes away what the last dictation left on screen (paste hint,
    // choosers) and drops its paste still waiting for a window. A new
    // recording of either road begins with this.
    void closeLeftovers();

signals:
    void stateChanged(DictationController::State state);
    // A press the controller took (not one ignored while processing).
    void toggled();
    // A text is on the clipboard, about to be pasted or offered.
    void pasted();
    void failedRecordingChanged(bool kept);
    // The user asked, from a failure notification, to send the kept
    // recording again; the roads decide whether it can go now.
    void retryRequested();
    // The user asked, from the notification of a missing OpenAI key, for the
    // place where the key is entered.
    void keySettingsRequested();

private:
    ProcessingOverlayController *pasteHint() const;
    PasteActionController *pasteTargetChooser() const;
    PasteModeChoiceController *pasteModeChooser() const;
    void setState(State state);
    QCoro::Task<> transcribe(QString file, quint64 dictation, bool retrying);
    // Ends a failed dictation: keeps its recording for a retry and tells the
    // user, with a way to the key's page when `keyMissing`.
    QCoro::Task<> fail(quint64 dictation, bool retrying, QString body, bool keyMissing = false);
    bool isCurrent(quint64 dictation) const;
    void endProcessing();
    void directPaste();
    void pasteIntoPreviousApp();
    void simulatePaste();
    void showPasteHint();
    void cancelPendingPaste();
    void notify(const QString &title, const QString &body);
    void holdUnfinishedRecording();
    void closeRetryNotice();
    QCoro::Task<> retryOnceSettled();

    Parts m_parts;
    State m_state = State::Idle;
    quint64 m_dictation = 0;
    std::optional<ActiveWindow> m_previousApp;
    // Every recording from its stop to its text's delivery, and the one
    // kept for a retry.
    SpeechKeeper *m_keeper;
    SpeechKeeper *m_ownKeeper = nullptr;
    // A retry waits for the kept recording to settle.
    bool m_retryWaiting = false;
    Scheduler &m_scheduler;
    UserDefaults &m_settings;
    // The failure notification offering the retry; 0 when none.
    quint64 m_retryNotice = 0;
    // The direct paste's wait for the window it brought back; 0 when none.
    quint64 m_pendingPaste = 0;
};
