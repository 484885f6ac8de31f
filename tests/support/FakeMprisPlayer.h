#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

// A media player on a bus that speaks just enough MPRIS to be paused,
// resumed, skipped and handed a track, and remembers every command it
// receives. Each player has a connection of its own, as a real player
// process would. Only commands sent by this test process count: test
// processes run side by side on one bus, and every recording there pauses
// every player it finds.
class FakeMprisPlayer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)

public:
    // On the session bus, or on the bus at `busAddress` when one is given.
    FakeMprisPlayer(const QString &suffix, const QString &status, const QString &busAddress = {});
    ~FakeMprisPlayer() override;

    bool isRegistered() const { return m_registered; }
    QString busName() const { return m_busName; }
    QString playbackStatus() const { return m_status; }
    QVariantMap metadata() const { return m_metadata; }
    // "Play", "Pause", ..., and "OpenUri <uri>".
    QStringList commands() const { return m_commands; }

    // What the player then says it plays, for a track it is handed; without
    // this, it goes on naming the track it played before.
    void setOpenedTrack(const QString &title, const QStringList &artists);
    void setMetadata(const QVariantMap &metadata) { m_metadata = metadata; }

public slots:
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void OpenUri(const QString &uri);

private:
    // Whether the call being served comes from this process.
    bool fromThisProcess() const;

    QString m_connectionName;
    QString m_busName;
    QString m_status;
    QVariantMap m_metadata;
    std::optional<std::pair<QString, QStringList>> m_openedTrack;
    QStringList m_commands;
    bool m_registered = false;
};
