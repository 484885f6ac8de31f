#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QUrl>

// Keeps one Tarnel per session. The first process takes the application's
// name on the session bus and serves org.freedesktop.Application there; a
// later one (started by the desktop to open a "tarnel:" link, or by hand)
// hands its URLs to the first over D-Bus and exits.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        Primary, // this process runs the app (also when there is no session bus)
        Secondary, // another process holds the name: hand over and exit
    };

    // How long a hand-over waits for the running instance's answer.
    static constexpr int kHandOverTimeoutMs = 5000;

    // `appId` is both the bus name and, with dots as slashes, the object path
    // ("com.merrow.tarnel" -> "/com/merrow/tarnel").
    explicit SingleInstance(const QString &appId,
                            const QDBusConnection &connection = QDBusConnection::sessionBus(),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // Tries to take the name. A Primary instance then receives the requests
    // of later processes through the signals below.
    Role claim();

    // From a Secondary process: asks the running instance to open `urls`, or
    // just to come forward when there are none. False when it did not answer.
    bool handOver(const QList<QUrl> &urls, int timeoutMs = kHandOverTimeoutMs);

    QString serviceName() const;
    QString objectPath() const;

signals:
    // Another process asked this one to open these URLs, in order.
    void openRequested(const QList<QUrl> &urls);
    // Another process was started without URLs.
    void activateRequested();

private:
    friend class ApplicationAdaptor;

    QDBusConnection m_connection;
    QString m_service;
    QString m_path;
    QObject *m_exported = nullptr;
    bool m_ownsName = false;
};
