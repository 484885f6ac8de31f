// The delegate's windows (settings, onboarding, tutorial) and the routing of
// the URLs it is asked to open.
#include "AppDelegate.h"

#include "GoogleOAuth.h"
#include "Localization.h"
#include "NotionOAuth.h"
#include "SpotifyOAuth.h"
#include "UserDefaults.h"

#include <tarnel/BuildConfig.h>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

Q_LOGGING_CATEGORY(lcUrls, "tarnel.app.urls", QtInfoMsg)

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

} // namespace

QQmlEngine *AppDelegate::qmlEngine()
{
    if (!m_qmlEngine)
        m_qmlEngine = std::make_unique<QQmlEngine>();
    return m_qmlEngine.get();
}

QQuickWindow *AppDelegate::createWindow(const QString &file)
{
    QQmlComponent component(qmlEngine(), QUrl(kQmlFolder + file));
    QObject *object = component.create();
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        qWarning("Cannot open %s: %s", qPrintable(file), qPrintable(component.errorString()));
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    m_windows.removeAll(nullptr);
    m_windows.append(window);
    return window;
}

void AppDelegate::bringToFront(QQuickWindow *window)
{
    window->show();
    window->raise();
    window->requestActivate();
}

void AppDelegate::openSettings()
{
    // Made once: closing only hides it, and it comes back as it was left.
    if (m_settingsWindow) {
        bringToFront(m_settingsWindow);
        return;
    }
    QQuickWindow *window = createWindow(QStringLiteral("SettingsWindow.qml"));
    if (!window)
        return;
    window->setTitle(L(QStringLiteral("window_settings")));
    centre(window);
    m_settingsWindow = window;
    bringToFront(window);
}

void AppDelegate::showOnboarding()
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

void AppDelegate::onOnboardingDismissed()
{
    onboardingDidFinish();
}

void AppDelegate::onboardingDidFinish()
{
    if (m_onboardingWindow) {
        // The window refuses to close on request; hiding ends it.
        QQuickWindow *window = m_onboardingWindow;
        m_onboardingWindow = nullptr;
        window->hide();
        window->deleteLater();
    }
    UserDefaults::shared().setValue(QStringLiteral("onboarding_completed"), true);
    showFloatingButtonUnlessHidden();
    QTimer::singleShot(kTutorialDelay, this, &AppDelegate::showTutorial);
}

void AppDelegate::showTutorial()
{
    // A new window each time; an earlier one stays until the user closes it.
    QQuickWindow *window = createWindow(QStringLiteral("TutorialWindow.qml"));
    if (!window)
        return;
    centre(window);
    bringToFront(window);
    m_tutorialWindow = window;
}

void AppDelegate::openUrls(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        // Any local program can ask the running instance to open a URL:
        // only the app's own scheme is taken.
        if (url.scheme() != QLatin1String(BuildConfig::urlScheme)) {
            qCDebug(lcUrls) << "Ignored a URL of scheme" << url.scheme();
            continue;
        }
        const QString host = url.host();
        // The query holds authorisation codes: log the host only.
        qCDebug(lcUrls) << "Callback URL for host" << host;
        if (host == QLatin1String("notion"))
            NotionOAuth::shared().handleCallback(url);
        else if (host == QLatin1String("spotify"))
            SpotifyOAuth::shared().handleCallback(url);
        else if (host == QLatin1String("google-callback") || host == QLatin1String("google"))
            GoogleOAuth::shared().handleCallback(url);
    }
}
