#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

// A media player on the session bus that speaks just enough MPRIS to be
// paused and resumed, and remembers every command it receives. Each player
// has a connection of its own, as a real player process would.
class FakeMprisPlayer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)

public:
    FakeMprisPlayer(const QString &suffix, const QString &status);
    ~FakeMprisPlayer() override;

    bool isRegistered() const { return m_registered; }
    QString busName() const { return m_busName; }
    QString playbackStatus() const { return m_status; }
    QStringList commands() const { return m_commands; }

public slots:
    void Play();
    void Pause();
    void PlayPause();
    void Stop();

private:
    QString m_connectionName;
    QString m_busName;
    QString m_status;
    QStringList m_commands;
    bool m_registered = false;
};
