#include "app/WindowManager.h"

#include "app/AppContext.h"
#include "app/AppLog.h"
#include "core/UserDefaults.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QTimer>

namespace {

const QString kQmlFolder = QStringLiteral("qrc:/Tarnel/App/qml/");

// Centres `window` in the available area of its screen (or of the primary
// one); without any screen the window system places it.
void centre(QQuickWindow *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect visible = screen->availableGeometry();
    window->setPosition(visible.x() + (visible.width() - window->width()) / 2,
                        visible.y() + (visible.height() - window->height()) / 2);
}

void bringToFront(QQuickWindow *window)
{
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace

WindowManager::WindowManager(AppContext &context, QQmlEngine *engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_context(context)
    , m_pages(context)
{
}

WindowManager::~WindowManager()
{
    // Windows before the engine that made them.
    for (const QPointer<QQuickWindow> &window : std::as_const(m_windows))
        delete window.data();
}

QQmlEngine *WindowManager::engine()
{
    if (!m_engine) {
        m_ownEngine = std::make_unique<QQmlEngine>();
        m_engine = m_ownEngine.get();
    }
    return m_engine;
}

QQuickWindow *WindowManager::createWindow(const QString &file)
{
    QQmlComponent component(engine(), QUrl(kQmlFolder + file));
    // Each window hands the maker of its pages' models down to its pages.
    QObject *object = component.createWithInitialProperties({{QStringLiteral("pages"), QVariant::fromValue(&m_pages)}});
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        qCWarning(lcApp) << "Cannot open" << file << ":" << component.errorString();
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    m_windows.removeAll(nullptr);
    m_windows.append(window);
    return window;
}

void WindowManager::openSettings()
{
    // Made once: closing only hides it, and it comes back as it was left.
    if (m_settingsWindow) {
        bringToFront(m_settingsWindow);
        return;
    }
    QQuickWindow *window = createWindow(QStringLiteral("SettingsWindow.qml"));
    if (!window)
        return;
    centre(window);
    m_settingsWindow = window;
    bringToFront(window);
}

void WindowManager::openSettingsOn(SettingsTab tab)
{
    openSettings();
    if (m_settingsWindow)
        m_settingsWindow->setProperty("selectedTab", SettingsTabs::rawValue(tab));
}

void WindowManager::showOnboarding()
{
    if (m_onboardingWindow) {
        bringToFront(m_onboardingWindow);
        return;
    }
    QQuickWindow *window = createWindow(QStringLiteral("OnboardingWindow.qml"));
    if (!window)
        return;
    connect(window, SIGNAL(dismiss()), this, SLOT(onOnboardingDismissed()));
    centre(window);
    bringToFront(window);
    m_onboardingWindow = window;
}

void WindowManager::onOnboardingDismissed()
{
    onboardingDidFinish();
}

void WindowManager::onboardingDidFinish()
{
    if (m_onboardingWindow) {
        // The window refuses to close on request; hiding ends it.
        QQuickWindow *window = m_onboardingWindow;
        m_onboardingWindow = nullptr;
        window->hide();
        window->deleteLater();
    }
    m_context.settings().setValue(QStringLiteral("onboarding_completed"), true);
    qCDebug(lcApp) << "Onboarding finished";
    emit onboardingFinished();
    QTimer::singleShot(kTutorialDelay, this, &WindowManager::showTutorial);
}

void WindowManager::showTutorial()
{
    QQuickWindow *window = createWindow(QStringLiteral("TutorialWindow.qml"));
    if (!window)
        return;
    // Closed by its close button or by the tutorial's last button: nothing
    // of it is needed again, and a resident app should not keep its pages.
    connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (!visible)
            window->deleteLater();
    });
    centre(window);
    bringToFront(window);
    m_tutorialWindow = window;
}
