#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>

class Launcher;

// The Spotify desktop application on this machine. It runs when its media
// player name is on the session bus; it is started from its installed desktop
// entry (the distribution's package, the Flatpak or the Snap), with no shell
// in between. Main thread only.
class SpotifyDesktopApp
{
public:
    // Spotify's media player name on the session bus.
    static QString busName();
    // The desktop ids Spotify is installed under, most common first.
    static QStringList desktopIds();
    // How long the bus may take to say whether the name has an owner.
    static constexpr std::chrono::milliseconds busTimeout{2000};

    SpotifyDesktopApp(QDBusConnection bus, Launcher &launcher);

    // False as well when the bus cannot be asked.
    QCoro::Task<bool> isRunning();
    // Starts the application; false when it is not installed or could not
    // be started.
    bool open();

private:
    QDBusConnection m_bus;
    Launcher &m_launcher;
};
