#include "app/AppDelegate.h"

#include "core/AccessibilityPermission.h"
#include "agent/AgentModeController.h"
#include "agent/AgentSession.h"
#include "app/AppContext.h"
#include "app/AppLog.h"
#include "core/AppNotifications.h"
#include "dictation/AudioLevelIndicatorController.h"
#include "dictation/DictationController.h"
#include "dictation/FABController.h"
#include "app/HotKeyController.h"
#include "core/KeychainHelper.h"
#include "core/Localization.h"
#include "platform/desktop/Notifier.h"
#include "platform/x11/OverlayWindow.h"
#include "dictation/PasteActionController.h"
#include "dictation/PasteModeChoiceController.h"
#include "core/Paths.h"
#include "dictation/ProcessingOverlayController.h"
#include "app/Roads.h"
#include "platform/x11/ScreenColormap.h"
#include "platform/desktop/SingleInstance.h"
#include "dictation/SpeechManager.h"
#include "dictation/SpeechKeeper.h"
#include "core/StandardColors.h"
#include "platform/desktop/StatusItem.h"
#include "core/StorageMessages.h"
#include "app/TrayController.h"
#include "platform/desktop/Updater.h"
#include "app/UrlRouter.h"
#include "core/UserDefaults.h"
#include "app/WindowManager.h"

#include <tarnel/BuildConfig.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <QWindow>

namespace {

const QString kFabHidden = QStringLiteral("fab_hidden");
const QString kOnboardingCompleted = QStringLiteral("onboarding_completed");

AppDelegate::Factories withDefaults(AppContext &context, AppDelegate::Factories factories)
{
    if (!factories.agentSession)
        factories.agentSession = [&context] { return context.makeAgentSession(); };
    if (!factories.updater) {
        factories.updater = [](QObject *parent) {
            return new Updater(QUrl(QString::fromLatin1(BuildConfig::downloadUrl)), parent);
        };
    }
    if (!factories.statusItem)
        factories.statusItem = [](QObject *parent) { return new StatusItem(parent); };
    if (!factories.speechManager)
        factories.speechManager = [&context](QObject *parent) {
            return new SpeechManager(AppDelegate::speechManagerParts(context), parent);
        };
    if (!factories.floatingButton) {
        factories.floatingButton = [&context](QQmlEngine *engine, QObject *parent) {
            return new FABController({context.settings(), context.notifications(), context.scheduler(),
                                      context.compositor()},
                                     engine, nullptr, parent);
        };
    }
    return factories;
}

} // namespace

SpeechManager::Parts AppDelegate::speechManagerParts(AppContext &context)
{
    SpeechManager::Parts parts;
    parts.defaults = &context.settings();
    parts.microphones = [&context]() -> MicrophoneManager & { return context.microphones(); };
    parts.keeper = &context.speechKeeper();
    return parts;
}

AppDelegate::AppDelegate(AppContext &context, QObject *parent)
    : AppDelegate(context, Factories{}, parent)
{
}

AppDelegate::AppDelegate(AppContext &context, Factories factories, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_factories(withDefaults(context, std::move(factories)))
    , m_notifier(new Notifier(QStringLiteral("Tarnel"), QString::fromLatin1(BuildConfig::appId),
                              QString::fromLatin1(BuildConfig::appId), this))
    , m_urlRouter(new UrlRouter({[&context]() -> NotionOAuth & { return context.notionSignIn(); },
                                 [&context]() -> SpotifyOAuth & { return context.spotifySignIn(); },
                                 [&context]() -> GoogleOAuth & { return context.googleSignIn(); }},
                                this))
{
    // The memories database is opened at the agent's first use, not at
    // launch: a damaged one set aside then is told about then.
    connect(&m_context.notifications(), &AppNotifications::memoriesSetAside, this, [this](const QString &keptAs) {
        qCWarning(lcApp) << "The memories database could not be read; it is kept as" << keptAs;
        postNotification(QStringLiteral("Tarnel"), StorageMessages::memoriesSetAside(keptAs));
    });
    // So is an unreadable skills file, read at the skills' first use.
    connect(&m_context.notifications(), &AppNotifications::skillsSetAside, this, [this](const QString &keptAs) {
        postNotification(QStringLiteral("Tarnel"), StorageMessages::skillsSetAside(keptAs));
    });
    // Why automatic paste cannot work here reaches the user as a notification.
    m_accessibilityPrompt = std::make_unique<AccessibilityPrompt>(
        [self = QPointer<AppDelegate>(this)](const QString &title, const QString &body) {
            if (self)
                self->postNotification(title, body);
        });
}

AppDelegate::~AppDelegate()
{
    // The roads before the panels they drive; windows before the engine
    // that made them (the panels' controllers take theirs along).
    delete m_hotKeys;
    delete m_roads;
    delete m_fabController;
    delete m_processingOverlay;
    delete m_pasteActionController;
    delete m_pasteModeChoiceController;
    delete m_audioLevelIndicator;
    delete m_windows;
    m_qmlEngine.reset();
}

QQmlEngine *AppDelegate::qmlEngine()
{
    if (!m_qmlEngine)
        m_qmlEngine = std::make_unique<QQmlEngine>();
    return m_qmlEngine.get();
}

void AppDelegate::applicationDidFinishLaunching()
{
    qCDebug(lcApp) << "Launching";
    // 1. What an interrupted run left behind goes first.
    clearTemporaryDirectory();

    // 2. Settings and data that cannot be kept are told at once, once.
    reportStorageProblems();

    // 3. No window of an earlier state survives into the session.
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows)
        window->close();

    // 4. A tray app: it runs on with no window open. Its windows read
    // right in screenshots too.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ScreenColormap::applyToEveryWindow();

    // 5. The update facility, started at once.
    m_updaterController = m_factories.updater(this);
    m_updaterController->start();

    // 6. The tray item and its menu; settings, onboarding and tutorial
    // windows are made on request.
    m_tray = new TrayController(m_context.settings(), m_context.notifications(), m_factories.statusItem(this),
                                m_updaterController, this);
    m_windows = new WindowManager(m_context, qmlEngine(), this);
    connect(m_tray, &TrayController::settingsRequested, m_windows, &WindowManager::openSettings);
    connect(m_windows, &WindowManager::onboardingFinished, this, &AppDelegate::showFloatingButtonUnlessHidden);

    // 7-10. Recording: speech manager and level panel (wired to the roads
    // below), microphone access.
    createSpeechManager();
    createLevelPanel();
    // Nothing depends on the answer: a refused capture fails when recording starts.
    SpeechManager::requestMicrophoneAccess([](bool) {});

    // 11. The floating button.
    setupFAB();

    // 12. Paste hint and paste choosers: made at the first dictation.

    // The dictation road and agent mode, and what follows them.
    createRoads();

    // 13. Global shortcuts.
    setupHotKeys();

    // 14. Notifications need no permission here; the request is kept for its place.
    m_notifier->requestPermission();

    // 15. Secrets still kept in the settings move to the keyring.
    QCoro::Task<> migrating = m_context.keychain().migrateFromUserDefaults(m_context.settings());
    Q_UNUSED(migrating);

    // 16-17. First launch: onboarding; then the floating button unless hidden.
    if (!m_context.settings().boolValue(kOnboardingCompleted))
        m_windows->showOnboarding();
    showFloatingButtonUnlessHidden();
    qCDebug(lcApp) << "Launched";
}

void AppDelegate::serve(SingleInstance &instance)
{
    connect(&instance, &SingleInstance::openRequested, m_urlRouter, &UrlRouter::openUrls);
    connect(&instance, &SingleInstance::activateRequested, this, &AppDelegate::applicationShouldHandleReopen);
}

void AppDelegate::applicationShouldHandleReopen()
{
    qCInfo(lcApp) << "Started again: opening the settings";
    if (m_windows)
        m_windows->openSettings();
}

void AppDelegate::clearTemporaryDirectory()
{
    // A run that ended while a dictation was recording or waiting for its
    // text (a crash, a kill, a lost X server, a power cut) left its
    // recording in the recordings folder: the speech is kept for a retry,
    // and the rest goes. Only Tarnel's own folder: never a shared one such
    // as /tmp.
    m_context.speechKeeper().takeOverLeftovers();
}

void AppDelegate::reportStorageProblems()
{
    // Reading the settings here also makes their file and folder owner-only.
    const UserDefaults &settings = m_context.settings();
    if (!settings.setAsidePath().isEmpty()) {
        qCWarning(lcApp) << "The settings file could not be read; it is kept as" << settings.setAsidePath();
        postNotification(QStringLiteral("Tarnel"), StorageMessages::settingsSetAside(settings.setAsidePath()));
    }

    Paths::dataDir();
    for (const QString &folder : {QFileInfo(settings.filePath()).absolutePath(), Paths::dataDirPath()}) {
        if (!Paths::isWritableDir(folder)) {
            qCWarning(lcApp) << "Tarnel cannot write in" << folder;
            postNotification(QStringLiteral("Tarnel"), StorageMessages::folderUnwritable(folder));
        }
    }
}

void AppDelegate::createSpeechManager()
{
    m_speechManager = m_factories.speechManager(this);
}

void AppDelegate::createLevelPanel()
{
    // Its window is made at the first show.
    m_audioLevelIndicator =
        new AudioLevelIndicatorController(m_context.scheduler(), m_context.compositor(), nullptr, qmlEngine(), this);
    m_audioLevelIndicator->configure(L(QStringLiteral("status_ready")), StandardColors::gray, false);
}

void AppDelegate::setupFAB()
{
    m_fabController = m_factories.floatingButton(qmlEngine(), this);
}

// Their panels are made at their first show.
ProcessingOverlayController *AppDelegate::processingOverlay()
{
    if (!m_processingOverlay)
        m_processingOverlay =
            new ProcessingOverlayController(m_context.scheduler(), m_context.compositor(), nullptr, qmlEngine(), this);
    return m_processingOverlay;
}

PasteActionController *AppDelegate::pasteActionController()
{
    if (!m_pasteActionController) {
        m_pasteActionController =
            new PasteActionController(m_context.scheduler(), m_context.launcher(), m_context.compositor(), qmlEngine(),
                                      {}, {}, m_accessibilityPrompt.get(), this);
        // A target that did not take the paste leaves the text on the clipboard.
        connect(m_pasteActionController, &PasteActionController::pasteAbandoned, processingOverlay(),
                &ProcessingOverlayController::showPasteHint);
    }
    return m_pasteActionController;
}

PasteModeChoiceController *AppDelegate::pasteModeChoiceController()
{
    if (!m_pasteModeChoiceController)
        m_pasteModeChoiceController =
            new PasteModeChoiceController(m_context.settings(), m_context.compositor(), qmlEngine(), this);
    return m_pasteModeChoiceController;
}

void AppDelegate::createRoads()
{
    Roads::Parts parts;
    parts.speechManager = m_speechManager;
    parts.levelPanel = m_audioLevelIndicator;
    const QPointer<AppDelegate> self(this);
    parts.pasteHint = [self] { return self ? self->processingOverlay() : nullptr; };
    parts.pasteTargetChooser = [self] { return self ? self->pasteActionController() : nullptr; };
    parts.pasteModeChooser = [self] { return self ? self->pasteModeChoiceController() : nullptr; };
    parts.floatingButton = m_fabController;
    parts.tray = m_tray;
    parts.notifier = m_notifier;
    parts.makeSession = m_factories.agentSession;
    AppContext *context = &m_context;
    parts.scheduler = &m_context.scheduler();
    parts.settings = &m_context.settings();
    parts.network = [context]() -> NetworkAccess & { return context->networkAccess(); };
    parts.prompts = [context]() -> const CustomPromptStore & { return context->prompts(); };
    parts.userData = [context]() -> const UserDataStore & { return context->userData(); };
    parts.keychain = &m_context.keychain();
    parts.keeper = &m_context.speechKeeper();
    m_roads = new Roads(parts, this);
    connect(m_roads->agentMode(), &AgentModeController::settingsRequested, m_windows, &WindowManager::openSettings);
    connect(m_roads->dictation(), &DictationController::keySettingsRequested, m_windows,
            [windows = m_windows] { windows->openSettingsOn(SettingsTab::Api); });

    m_fabController->onTap = [self] {
        if (self)
            self->m_roads->toggleRecording();
    };
    // Agent mode starts or ends after the click has been handled.
    m_fabController->onAgentTap = [self] {
        if (self)
            QTimer::singleShot(0, self->m_roads, &Roads::toggleAgentMode);
    };
    m_fabController->onSettingsTap = [self] {
        if (self)
            self->m_windows->openSettings();
    };
}

void AppDelegate::setupHotKeys()
{
    m_hotKeys = new HotKeyController(m_context.settings(), m_notifier, this);
    m_hotKeys->setup();
    connect(m_hotKeys, &HotKeyController::dictationKeyPressed, m_roads, &Roads::toggleRecording);
    // Agent mode starts or ends once the key press has been handled.
    connect(m_hotKeys, &HotKeyController::agentKeyPressed, m_roads, &Roads::toggleAgentMode,
            Qt::QueuedConnection);
    connect(m_hotKeys, &HotKeyController::escapePressed, m_roads, &Roads::endAgentMode, Qt::QueuedConnection);
    // Escape ends agent mode, and is watched only while it runs.
    connect(m_roads->agentMode(), &AgentModeController::stateChanged, m_hotKeys,
            [hotKeys = m_hotKeys](AgentModeController::State state) {
                hotKeys->setEscapeWatched(state != AgentModeController::State::Off);
            });
}

void AppDelegate::showFloatingButtonUnlessHidden()
{
    if (m_context.settings().boolValue(kFabHidden) || !m_fabController)
        return;
    // The floating button's window takes no focus, so this leaves the
    // user's active window active.
    OverlayWindow::orderFront(m_fabController->window());
}

void AppDelegate::postNotification(const QString &title, const QString &body)
{
    m_notifier->post(title, body);
}
