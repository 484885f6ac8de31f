/*
 * Pauses media players through a chain of asynchronous D-Bus calls. begin lists the bus names,
 * askStatus reads each MPRIS player's PlaybackStatus, and pause sends Pause to those that are
 * Playing, recording each one once it answers. Every request goes through call, which counts it in
 * m_pending and runs checkDone when it is answered. settled fires the first time the count reaches
 * zero; after resume(), finished fires at that point and the object deletes itself. resume() may
 * arrive before the pauses are answered, in which case each late pause reply plays its player
 * straight away.
 */
#include "platform/desktop/MediaKeys.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace {

const QString kPlayerPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kPlayerPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

QDBusMessage playerCall(const QString &player, const QString &method)
{
    return QDBusMessage::createMethodCall(player, kPlayerPath, kPlayerInterface, method);
}

} // namespace

MediaKeys::MediaKeys(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
}

PausedMedia *MediaKeys::pausePlaying()
{
    // The parent is this MediaKeys, so the object is still freed with it if resume() is never
    // called.
    auto *paused = new PausedMedia(m_bus, this);
    paused->begin();
    return paused;
}

PausedMedia::PausedMedia(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
}

void PausedMedia::begin()
{
    const QDBusMessage listNames = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                                  QStringLiteral("/org/freedesktop/DBus"),
                                                                  QStringLiteral("org.freedesktop.DBus"),
                                                                  QStringLiteral("ListNames"));
    call(listNames, [this](const QDBusMessage &reply) {
        const QStringList names = reply.arguments().value(0).toStringList();
        for (const QString &name : names) {
            // Only names under the MPRIS prefix are asked, for example
            // "org.mpris.MediaPlayer2.example".
            if (name.startsWith(kPlayerPrefix))
                askStatus(name);
        }
    });
}

void PausedMedia::askStatus(const QString &player)
{
    QDBusMessage get = QDBusMessage::createMethodCall(player, kPlayerPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kPlayerInterface << QStringLiteral("PlaybackStatus");
    call(get, [this, player](const QDBusMessage &reply) {
        // Properties.Get returns its value wrapped in a D-Bus variant, which is unwrapped to reach
        // the string.
        const QString status = reply.arguments().value(0).value<QDBusVariant>().variant().toString();
        if (status == QLatin1String("Playing"))
            pause(player);
    });
}

void PausedMedia::pause(const QString &player)
{
    call(playerCall(player, QStringLiteral("Pause")), [this, player](const QDBusMessage &) {
        // A player is recorded only after its Pause is answered without error, so players() lists
        // confirmed pauses only.
        m_players.append(player);
        // The stop came before this player's pause was answered.
        if (m_resumeRequested)
            play(player);
    });
}

void PausedMedia::play(const QString &player)
{
    call(playerCall(player, QStringLiteral("Play")), [](const QDBusMessage &) {});
}

void PausedMedia::resume()
{
    // A second resume() is ignored, so Play is not sent twice and finished is not emitted twice.
    if (m_resumeRequested)
        return;
    m_resumeRequested = true;
    for (const QString &player : std::as_const(m_players))
        play(player);
    // This call settles the case where nothing is pending: for example, with no player playing and
    // every call answered, finished follows at once. Otherwise the Play calls just made keep
    // m_pending above zero until they are answered.
    checkDone();
}

void PausedMedia::call(const QDBusMessage &message, std::function<void(const QDBusMessage &)> onReply)
{
    ++m_pending;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, MediaKeys::kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, onReply = std::move(onReply)] {
        // deleteLater is used because the watcher is still emitting the signal being handled.
        watcher->deleteLater();
        // A player that fails to answer is simply left alone.
        if (!watcher->isError())
            onReply(watcher->reply());
        // The count drops only after onReply has run, so calls started by a reply are counted
        // first. For example, a ListNames reply that starts two Get calls moves the count 1, 3, 2,
        // and never through 0 early.
        --m_pending;
        checkDone();
    });
}

void PausedMedia::checkDone()
{
    if (m_pending > 0)
        return;
    // settled is emitted only the first time the count reaches zero, even if later calls bring it
    // back to zero.
    if (!m_settled) {
        m_settled = true;
        emit settled();
    }
    if (m_resumeRequested) {
        emit finished();
        // Deletion is deferred so the finished handlers and the current call stack can still use
        // this object.
        deleteLater();
    }
}
