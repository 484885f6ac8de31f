#include "Notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

Notifier::Notifier(const QString &appName, const QString &appIcon, const QString &desktopEntry,
                   QObject *parent)
    : QObject(parent)
    , m_appName(appName)
    , m_appIcon(appIcon)
    , m_desktopEntry(desktopEntry)
{
}

bool Notifier::canPost()
{
    return QDBusConnection::sessionBus().isConnected();
}

void Notifier::post(const QString &title, const QString &body)
{
    notify(title, body, {}, {});
}

void Notifier::post(const QString &title, const QString &body, const QList<Action> &actions,
                    std::function<void(const QString &key)> invoked)
{
    QStringList flat;
    for (const Action &action : actions)
        flat << action.key << action.label;
    if (flat.isEmpty() || !invoked) {
        notify(title, body, flat, {});
        return;
    }
    listenToServer();
    notify(title, body, flat, [this, invoked = std::move(invoked)](uint id) { m_actionHandlers.insert(id, invoked); });
}

void Notifier::notify(const QString &title, const QString &body, const QStringList &actions,
                      std::function<void(uint id)> sent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;

    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), m_desktopEntry},
        // The sound theme's name for an ordinary message: the default sound.
        {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
    };
    call << m_appName
         << uint(0) // a new notification, replacing none
         << m_appIcon << title << body << actions << hints
         << int(-1); // the server's own display time
    if (!sent) {
        // The answer (the server's id for it) is of no use: send without waiting.
        bus.send(call);
        return;
    }
    // The id comes back later: the server may be slow, and nothing here
    // waits for it. The watcher goes with this object.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [sent = std::move(sent)](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isValid())
                    sent(reply.value());
            });
}

void Notifier::listenToServer()
{
    if (m_listening)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QLatin1String(kService);
    const QString path = QLatin1String(kPath);
    const QString interface = QLatin1String(kInterface);
    m_listening = bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                              SLOT(onActionInvoked(uint, QString)))
        && bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                       SLOT(onNotificationClosed(uint, uint)));
}

void Notifier::onActionInvoked(uint id, const QString &key)
{
    // Ids of other applications' notifications are not in the table.
    const auto handler = m_actionHandlers.constFind(id);
    if (handler != m_actionHandlers.cend()) {
        // A copy: the handler may post again, and change the table.
        const std::function<void(const QString &)> invoked = *handler;
        invoked(key);
    }
}

void Notifier::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    m_actionHandlers.remove(id);
}
