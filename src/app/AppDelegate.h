#pragma once

#include "dictation/SpeechManager.h"

#include <QObject>

#include <functional>
#include <memory>

class AccessibilityPrompt;
class AgentSession;
class AppContext;
class AudioLevelIndicatorController;
class FABController;
class HotKeyController;
class Notifier;
class PasteActionController;
class PasteModeChoiceController;
class ProcessingOverlayController;
class QQmlEngine;
class Roads;
class SingleInstance;
class StatusItem;
class TrayController;
class Updater;
class UrlRouter;
class WindowManager;

// The application's delegate: its launch builds the long-lived parts of the
// shell (update facility, tray, speech capture, panels, floating button,
// the two roads, hot keys) and wires them together; the parts do the rest.
// Lives on the main thread for the whole run.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // How launch makes the components it owns; tests hand in their own.
    struct Factories
    {
        std::function<Updater *(QObject *parent)> updater;
        std::function<StatusItem *(QObject *parent)> statusItem;
        std::function<SpeechManager *(QObject *parent)> speechManager;
        std::function<FABController *(QQmlEngine *engine, QObject *parent)> floatingButton;
        // A new conversation for each start of agent mode (the context's
        // when empty).
        std::function<std::shared_ptr<AgentSession>()> agentSession;
    };

    // The speech manager's parts as launch makes them, over the services of
    // `context`: a factory that only changes the capture or the clock starts
    // from these, so that it records as the application does.
    static SpeechManager::Parts speechManagerParts(AppContext &context);

    // The delegate works with the services of `context`, which outlives it.
    explicit AppDelegate(AppContext &context, QObject *parent = nullptr);
    AppDelegate(AppContext &context, Factories factories, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Launch, once, when the event loop is about to start.
    void applicationDidFinishLaunching();

    // Takes the requests of later starts that `instance` hands over: their
    // links go to the URL router, and a start without links opens the
    // settings (the way back to them with no tray and the floating button
    // hidden).
    void serve(SingleInstance &instance);
    // Tarnel was started again without a link: the settings come forward.
    void applicationShouldHandleReopen();

    // Empties Tarnel's private recordings folder, but for the speech an
    // earlier run left unfinished, which is kept for a retry.
    void clearTemporaryDirectory();
    // Posts a desktop notification at once.
    void postNotification(const QString &title, const QString &body);

    // Made with the delegate: links may arrive before launch is over.
    UrlRouter *urlRouter() const { return m_urlRouter; }

    // Made at launch; null before.
    WindowManager *windows() const { return m_windows; }
    Updater *updaterController() const { return m_updaterController; }
    TrayController *tray() const { return m_tray; }
    SpeechManager *speechManager() const { return m_speechManager; }
    AudioLevelIndicatorController *audioLevelIndicator() const { return m_audioLevelIndicator; }
    FABController *fabController() const { return m_fabController; }
    // The paste hint and choosers: made at their first use (the first
    // dictation), not at launch.
    ProcessingOverlayController *processingOverlay();
    PasteActionController *pasteActionController();
    PasteModeChoiceController *pasteModeChoiceController();
    Roads *roads() const { return m_roads; }
    HotKeyController *hotKeys() const { return m_hotKeys; }

private:
    void reportStorageProblems();
    void createSpeechManager();
    void createLevelPanel();
    void setupFAB();
    void createRoads();
    void setupHotKeys();
    void showFloatingButtonUnlessHidden();
    QQmlEngine *qmlEngine();

    AppContext &m_context;
    Factories m_factories;
    Notifier *m_notifier = nullptr;
    // Outlives the paste chooser that asks it, which goes with the delegate.
    std::unique_ptr<AccessibilityPrompt> m_accessibilityPrompt;
    std::unique_ptr<QQmlEngine> m_qmlEngine;
    UrlRouter *m_urlRouter = nullptr;
    WindowManager *m_windows = nullptr;

    Updater *m_updaterController = nullptr;
    TrayController *m_tray = nullptr;
    SpeechManager *m_speechManager = nullptr;
    AudioLevelIndicatorController *m_audioLevelIndicator = nullptr;
    FABController *m_fabController = nullptr;
    ProcessingOverlayController *m_processingOverlay = nullptr;
    PasteActionController *m_pasteActionController = nullptr;
    PasteModeChoiceController *m_pasteModeChoiceController = nullptr;
    Roads *m_roads = nullptr;
    HotKeyController *m_hotKeys = nullptr;
};
