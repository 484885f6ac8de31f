#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification server on the test's session bus: it owns the name
// org.freedesktop.Notifications on a connection of its own (so calls reach it
// over the bus, not in-process), records every Notify call and answers with
// increasing ids, and plays the user choosing a notification's button.
// While another test process holds the name, construction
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
        uint id = 0;
    };

    FakeNotificationServer();
    ~FakeNotificationServer() override;

    // Waits (up to `timeoutMs`) until this server owns the name.
    bool ready(int timeoutMs = 10000);

    // Sends the server's word that the user chose the button `key` of
    // notification `id`.
    void invokeAction(uint id, const QString &key);
    // Sends the server's word that notification `id` went (1: it expired,
    // 2: the user dismissed it).
    void close(uint id, uint reason = 1);

    QList<Notification> notifications;
    // The ids a client asked to close, in order.
    QList<uint> closeRequests;
    // What GetCapabilities answers; "actions" makes clients send buttons.
    QStringList capabilities{QStringLiteral("body")};

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints,
                int expireTimeout);
    QStringList GetCapabilities();
    // As a real server: the notification goes, with the word that a client
    // closed it (reason 3).
    void CloseNotification(uint id);

signals:
    void notified();
    void closeRequested(uint id);

private:
    QDBusConnection m_connection;
    bool m_ownsName = false;
    uint m_nextId = 1;
};
