#include "integrations/spotify/SpotifyDesktopApp.h"

#include "integrations/IntegrationsLog.h"
#include "platform/desktop/Launcher.h"

#include <QDBusMessage>
#include <QDBusPendingCall>

#include <QCoro/QCoroDBusPendingCall>

QString SpotifyDesktopApp::busName()
{
    return QStringLiteral("org.mpris.MediaPlayer2.spotify");
}

QStringList SpotifyDesktopApp::desktopIds()
{
    return {QStringLiteral("spotify.desktop"), QStringLiteral("com.spotify.Client.desktop"),
            QStringLiteral("spotify_spotify.desktop")};
}

SpotifyDesktopApp::SpotifyDesktopApp(QDBusConnection bus, Launcher &launcher)
    : m_bus(std::move(bus))
    , m_launcher(launcher)
{
}

QCoro::Task<bool> SpotifyDesktopApp::isRunning()
{
    if (!m_bus.isConnected())
        co_return false;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    message << busName();
    const QDBusMessage reply = co_await m_bus.asyncCall(message, int(busTimeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    co_return reply.arguments().constFirst().toBool();
}

bool SpotifyDesktopApp::open()
{
    const bool started = m_launcher.openApplication(desktopIds()).has_value();
    qCInfo(lcIntegrations) << "spotify app start" << (started ? "requested" : "failed: not installed or not startable");
    return started;
}
