#include "FakeMprisPlayer.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>

FakeMprisPlayer::FakeMprisPlayer(const QString &suffix, const QString &status, const QString &busAddress)
    : m_connectionName(QStringLiteral("fake-mpris-") + suffix)
    , m_busName(QStringLiteral("org.mpris.MediaPlayer2.tarnel_test_") + suffix)
    , m_status(status)
{
    QDBusConnection bus = busAddress.isEmpty()
        ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
        : QDBusConnection::connectToBus(busAddress, m_connectionName);
    m_registered = bus.isConnected()
        && bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
        && bus.registerService(m_busName);
}

FakeMprisPlayer::~FakeMprisPlayer()
{
    QDBusConnection bus(m_connectionName);
    bus.unregisterService(m_busName);
    bus.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeMprisPlayer::fromThisProcess() const
{
    if (!calledFromDBus())
        return true;
    const QDBusReply<uint> pid = connection().interface()->servicePid(message().service());
    return pid.isValid() && qint64(pid.value()) == QCoreApplication::applicationPid();
}

void FakeMprisPlayer::setOpenedTrack(const QString &title, const QStringList &artists)
{
    m_openedTrack = std::make_pair(title, artists);
}

void FakeMprisPlayer::Play()
{
    if (!fromThisProcess())
        return;
    m_commands << QStringLiteral("Play");
    m_status = QStringLiteral("Playing");
}

void FakeMprisPlayer::Pause()
{
    if (!fromThisProcess())
        return;
    m_commands << QStringLiteral("Pause");
    m_status = QStringLiteral("Paused");
}

void FakeMprisPlayer::PlayPause()
{
    if (!fromThisProcess())
        return;
    m_commands << QStringLiteral("PlayPause");
    m_status = m_status == QLatin1String("Playing") ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

void FakeMprisPlayer::Stop()
{
    if (!fromThisProcess())
        return;
    m_commands << QStringLiteral("Stop");
    m_status = QStringLiteral("Stopped");
}

void FakeMprisPlayer::Next()
{
    if (!fromThisProcess())
        return;
    m_commands << QStringLiteral("Next");
}

void FakeMprisPlayer::Previous()
{
    if (!fromThisProcess())
        return;
    m_commands << QStringLiteral("Previous");
}

void FakeMprisPlayer::OpenUri(const QString &uri)
{
    if (!fromThisProcess())
        return;
    m_commands << QStringLiteral("OpenUri ") + uri;
    m_status = QStringLiteral("Playing");
    if (m_openedTrack) {
        m_metadata = {{QStringLiteral("xesam:url"), uri},
                      {QStringLiteral("xesam:title"), m_openedTrack->first},
                      {QStringLiteral("xesam:artist"), m_openedTrack->second}};
    }
}
