#pragma once

#include "platform/x11/ActiveWindow.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class AgentModeController;
class AgentSession;
class AudioLevelIndicatorController;
class CustomPromptStore;
class DictationController;
class FABController;
class FloatingButtonBinding;
class KeychainHelper;
class NetworkAccess;
class Notifier;
class PasteActionController;
class PasteModeChoiceController;
class ProcessingOverlayController;
class Scheduler;
class SpeechKeeper;
class SpeechManager;
class TrayController;
class UserDataStore;
class UserDefaults;

// The two roads, the dictation and agent mode, with what follows them (the
// floating button, the tray icon), and the one arbiter between them: they
// share the microphone, the level panel and the keys, so this decides which
// road a key goes to. While a dictation records or is processed, the agent
// key is ignored (the dictation goes on to its paste); while agent mode is
// on, the dictation key records utterances for it; Escape and the agent key
// end agent mode, which touches only its own recording and turn. Main
// thread only.
class Roads : public QObject
{
    Q_OBJECT
public:
    // What the roads work with; a missing part's steps are skipped.
    struct Parts
    {
        SpeechManager *speechManager = nullptr;
        AudioLevelIndicatorController *levelPanel = nullptr;
        std::function<ProcessingOverlayController *()> pasteHint;
        std::function<PasteActionController *()> pasteTargetChooser;
        std::function<PasteModeChoiceController *()> pasteModeChooser;
        FABController *floatingButton = nullptr;
        TrayController *tray = nullptr;
        Notifier *notifier = nullptr;
        // As in AgentModeController::Parts and DictationController::Parts.
        std::function<std::shared_ptr<AgentSession>()> makeSession;
        std::function<bool()> hasKey;
        std::function<std::optional<ActiveWindow>()> frontWindow;
        Scheduler *scheduler = nullptr;
        UserDefaults *settings = nullptr;
        std::function<NetworkAccess &()> network;
        std::function<const CustomPromptStore &()> prompts;
        std::function<const UserDataStore &()> userData;
        KeychainHelper *keychain = nullptr;
        // The one owner of both roads' recordings; when none, the roads'
        // own, keeping a failed dictation's recording in
        // `failedRecordingFolder` (Tarnel's data folder when empty).
        SpeechKeeper *keeper = nullptr;
        QString failedRecordingFolder;
    };

    explicit Roads(const Parts &parts, QObject *parent = nullptr);
    ~Roads() override;

    SpeechKeeper *keeper() const { return m_keeper; }
    DictationController *dictation() const { return m_dictation; }
    AgentModeController *agentMode() const { return m_agentMode; }

    // The dictation key and the floating button's tap.
    void toggleRecording();
    // The agent key and the floating button's agent action.
    void toggleAgentMode();
    // Escape: ends agent mode when it is on.
    void endAgentMode();
    // The shared recording reached its maximum length.
    void maximumDurationReached();
    // The shared recording could not be written.
    void recordingFailed(const QString &description);
    // The shared recording's input could not open after its start.
    void startFailed(const QString &description);
    // Sends the kept recording of a failed dictation again, unless a
    // dictation or agent mode is under way.
    void retryFailedDictation();

private:
    SpeechKeeper *m_keeper;
    DictationController *m_dictation;
    AgentModeController *m_agentMode;
    FloatingButtonBinding *m_floatingButton = nullptr;
};
