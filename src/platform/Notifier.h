#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// Posts desktop notifications through the notification server of the
// session (org.freedesktop.Notifications on the session bus). Posting never
// waits for the server: with no server, or one that refuses, the
// notification is dropped and nothing else happens.
class Notifier : public QObject
{
    Q_OBJECT
public:
    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kPath[] = "/org/freedesktop/Notifications";
    static constexpr char kInterface[] = "org.freedesktop.Notifications";

    // `appName` names the sender in the server's list; `appIcon` is an icon
    // name of the theme (or a file URL); `desktopEntry` is the desktop file's
    // name without ".desktop", which lets the server group and style them.
    Notifier(const QString &appName, const QString &appIcon, const QString &desktopEntry,
             QObject *parent = nullptr);

    // A button of a notification. The key "default" stands for a click on
    // the notification itself; servers show no button for it.
    struct Action
    {
        QString key;
        QString label;
    };

    // Shows a notification at once, with the server's default sound.
    void post(const QString &title, const QString &body);
    // The same with buttons: `invoked` gets the key of the one the user
    // chooses, while the notification is up and this object lives. A server
    // that shows no buttons shows the text alone, so the text must say
    // where to go without them.
    void post(const QString &title, const QString &body, const QList<Action> &actions,
              std::function<void(const QString &key)> invoked);

    // False when there is no session bus to carry a notification: callers
    // with something the user must learn show it another way.
    static bool canPost();

    // Notification servers ask for no permission: there is nothing to request.
    void requestPermission() {}

private slots:
    void onActionInvoked(uint id, const QString &key);
    void onNotificationClosed(uint id, uint reason);

private:
    // Sends Notify; `sent` receives the server's id for it.
    void notify(const QString &title, const QString &body, const QStringList &actions,
                std::function<void(uint id)> sent);
    void listenToServer();

    QString m_appName;
    QString m_appIcon;
    QString m_desktopEntry;
    bool m_listening = false;
    // What to do on a button of each notification still up, by the server's id.
    QHash<uint, std::function<void(const QString &key)>> m_actionHandlers;
};
