#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification server on the test's session bus: it owns the name
// org.freedesktop.Notifications on a connection of its own (so calls reach it
// over the bus, not in-process), records every Notify call and answers with
// increasing ids; it offers buttons (the "actions" capability) and sends
// their clicks as a server does. While another test process holds the name, construction
// waits for it in the bus's queue: use ready() before posting.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notification
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0; // the id answered
    };

    FakeNotificationServer();
    ~FakeNotificationServer() override;

    // Waits (up to `timeoutMs`) until this server owns the name.
    bool ready(int timeoutMs = 10000);

    QList<Notification> notifications;

    // What the server sends when the user clicks a button of notification
    // `id`, then closes it (reason 2: dismissed by the user), as servers do.
    void invokeAction(uint id, const QString &key);
    // What the server sends when notification `id` goes (reason 1: expired).
    void close(uint id, uint reason = 1);

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints,
                int expireTimeout);
    QStringList GetCapabilities();

signals:
    void notified();

private:
    QDBusConnection m_connection;
    bool m_ownsName = false;
    uint m_nextId = 1;
};
