#include "platform/desktop/Notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

namespace {

// Buttons are answered for this many of the latest notifications: a
// server that never says a notification closed must not make the list grow.
constexpr int kShownActionsLimit = 16;

} // namespace

Notifier::Notifier(const QString &appName, const QString &appIcon, const QString &desktopEntry,
                   QObject *parent)
    : QObject(parent)
    , m_appName(appName)
    , m_appIcon(appIcon)
    , m_desktopEntry(desktopEntry)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString service = QLatin1String(kService);
    bus.connect(service, QLatin1String(kPath), QLatin1String(kInterface), QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(service, QLatin1String(kPath), QLatin1String(kInterface), QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
    // Another server may take over, with other abilities and other ids.
    m_serverWatcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_serverWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        if (!m_asking)
            m_serverShowsActions.reset();
        m_shownActions.clear();
    });
}

Notifier::~Notifier() = default;

bool Notifier::canPost()
{
    return QDBusConnection::sessionBus().isConnected();
}

quint64 Notifier::post(const QString &title, const QString &body, const QList<Action> &actions)
{
    const quint64 token = ++m_lastToken;
    if (!QDBusConnection::sessionBus().isConnected())
        return token;
    Pending notification{title, body, actions, token};
    // A notification with buttons waits for the server's abilities (one that
    // cannot show buttons may make a dialog of it); later ones wait behind it.
    if (!m_waiting.isEmpty() || (!actions.isEmpty() && !m_serverShowsActions)) {
        m_waiting.append(std::move(notification));
        askForCapabilities();
        return token;
    }
    send(notification);
    return token;
}

void Notifier::close(quint64 token)
{
    if (m_waiting.removeIf([token](const Pending &waiting) { return waiting.token == token; }) > 0)
        return;
    if (m_sending.contains(token)) {
        m_closeWhenShown.insert(token);
        return;
    }
    const auto shown = std::find_if(m_shownActions.cbegin(), m_shownActions.cend(),
                                    [token](const Shown &entry) { return entry.token == token; });
    if (shown == m_shownActions.cend())
        return;
    const uint id = shown->id;
    m_shownActions.erase(shown);
    closeShown(id);
}

void Notifier::closeShown(uint id)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("CloseNotification"));
    call << id;
    QDBusConnection::sessionBus().send(call);
}

void Notifier::askForCapabilities()
{
    if (m_asking)
        return;
    m_asking = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                             QLatin1String(kInterface),
                                                             QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        m_asking = false;
        // No answer: no buttons, and the question is asked again next time.
        const bool showsActions = !reply.isError() && reply.value().contains(QStringLiteral("actions"));
        if (!reply.isError())
            m_serverShowsActions = showsActions;
        const QList<Pending> waiting = std::exchange(m_waiting, {});
        for (Pending notification : waiting) {
            if (!showsActions)
                notification.actions.clear();
            send(notification);
        }
    });
}

void Notifier::send(const Pending &notification)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), m_desktopEntry},
        // The sound theme's name for an ordinary message: the default sound.
        {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
    };
    QStringList actions; // pairs of key and label
    for (const Action &action : notification.actions)
        actions << action.key << action.label;
    call << m_appName
         << uint(0) // a new notification, replacing none
         << m_appIcon << notification.title << notification.body << actions << hints
         << int(-1); // the server's own display time
    if (notification.actions.isEmpty()) {
        // The answer (the server's id for it) is of no use: send without waiting.
        bus.send(call);
        return;
    }
    // The id names the notification whose button the user chooses.
    m_sending.insert(notification.token);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, token = notification.token, buttons = notification.actions](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusPendingReply<uint> reply = *call;
                m_sending.remove(token);
                const bool closed = m_closeWhenShown.remove(token);
                if (reply.isError())
                    return;
                if (closed) {
                    closeShown(reply.value());
                    return;
                }
                m_shownActions.append({reply.value(), token, buttons});
                while (m_shownActions.size() > kShownActionsLimit)
                    m_shownActions.removeFirst();
            });
}

void Notifier::onActionInvoked(uint id, const QString &key)
{
    const auto shown = std::find_if(m_shownActions.cbegin(), m_shownActions.cend(),
                                    [id](const Shown &entry) { return entry.id == id; });
    if (shown == m_shownActions.cend())
        return;
    for (const Action &action : shown->actions) {
        if (action.key == key && action.run) {
            // The button may post again, which changes the list.
            const std::function<void()> run = action.run;
            run();
            return;
        }
    }
}

void Notifier::onNotificationClosed(uint id, uint)
{
    m_shownActions.removeIf([id](const Shown &entry) { return entry.id == id; });
}
