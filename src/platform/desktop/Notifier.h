#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QDBusServiceWatcher;

// Posts desktop notifications through the notification server of the
// session (org.freedesktop.Notifications on the session bus). Posting never
// waits for the server: with no server, or one that refuses, the
// notification is dropped and nothing else happens. Notifications keep the
// order they were posted in.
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
    // A button of a notification: `run` is called on the main thread when
    // the user chooses it.
    struct Action
    {
        QString key;
        QString label;
        std::function<void()> run;
    };

    Notifier(const QString &appName, const QString &appIcon, const QString &desktopEntry,
             QObject *parent = nullptr);
    ~Notifier() override;

    // Shows a notification at once, with the server's default sound, and
    // `actions` as its buttons where the server shows buttons (it is asked
    // once). The latest few notifications answer their buttons. Returns a
    // token that close() takes.
    quint64 post(const QString &title, const QString &body, const QList<Action> &actions = {});
    // Takes a notification with buttons off the screen (one whose buttons
    // have nothing left to do); one not shown yet is not shown. Does nothing
    // for other notifications, nor once the server closed it.
    void close(quint64 token);

    // False when there is no session bus to carry a notification: callers
    // with something the user must learn show it another way.
    static bool canPost();

    // Notification servers ask for no permission: there is nothing to request.
    void requestPermission() {}

private slots:
    void onActionInvoked(uint id, const QString &key);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Pending
    {
        QString title;
        QString body;
        QList<Action> actions;
        quint64 token = 0;
    };
    struct Shown
    {
        uint id = 0;
        quint64 token = 0;
        QList<Action> actions;
    };

    void askForCapabilities();
    void send(const Pending &notification);
    void closeShown(uint id);

    QString m_appName;
    QString m_appIcon;
    QString m_desktopEntry;
    // Whether the server shows buttons; unknown until it said so.
    std::optional<bool> m_serverShowsActions;
    bool m_asking = false;
    // Posts waiting for that answer, in their order.
    QList<Pending> m_waiting;
    // The buttons of the notifications shown, by the server's id, oldest first.
    QList<Shown> m_shownActions;
    // Notifications with buttons sent, whose id the server has not given
    // yet, and those of them to close as soon as it does.
    QSet<quint64> m_sending;
    QSet<quint64> m_closeWhenShown;
    quint64 m_lastToken = 0;
    QDBusServiceWatcher *m_serverWatcher = nullptr;
};
