#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QDBusMessage;
class PausedMedia;

// Pauses and resumes the desktop's media players through their MPRIS
// interface on the session bus. Only players that are playing are touched,
// so a player that was paused or stopped is never started by mistake. Every
// call is asynchronous: nothing here waits on the bus.
class MediaKeys : public QObject
{
    Q_OBJECT
public:
    // How long one call to a player may take before it counts as failed.
    static constexpr int kCallTimeoutMs = 2000;

    explicit MediaKeys(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // Starts pausing every player that is playing now. The returned object
    // (owned by this one) gathers the players that were paused; resume() on it
    // plays exactly those again.
    PausedMedia *pausePlaying();

private:
    QDBusConnection m_bus;
};

// The players paused by one MediaKeys::pausePlaying() call.
class PausedMedia : public QObject
{
    Q_OBJECT
public:
    // Bus names of the players paused so far.
    QStringList players() const { return m_players; }

    // Plays again every player this pause paused, including those whose pause
    // is still on its way. Deletes this object once every call is answered.
    void resume();

signals:
    // Every player has been asked and every pause answered.
    void settled();
    // resume() has been answered by every player; the object is deleted next.
    void finished();

private:
    friend class MediaKeys;
    PausedMedia(const QDBusConnection &bus, QObject *parent);

    void begin();
    void askStatus(const QString &player);
    void pause(const QString &player);
    void play(const QString &player);
    void call(const QDBusMessage &message, std::function<void(const QDBusMessage &)> onReply);
    void checkDone();

    QDBusConnection m_bus;
    QStringList m_players;
    int m_pending = 0;
    bool m_settled = false;
    bool m_resumeRequested = false;
};
