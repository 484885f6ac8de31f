#include "FakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDBusReply>
#include <QSignalSpy>
#include <QUuid>

#include <algorithm>

namespace {
const QString kName = QStringLiteral("org.freedesktop.Notifications");
}

FakeNotificationServer::FakeNotificationServer()
    : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                 QStringLiteral("fake-notifications-")
                                                     + QUuid::createUuid().toString(QUuid::Id128)))
{
    if (!m_connection.isConnected())
        return;
    m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                QDBusConnection::ExportAllSlots);
    connect(m_connection.interface(), &QDBusConnectionInterface::serviceRegistered, this,
            [this](const QString &name) {
                if (name == kName)
                    m_ownsName = true;
            });
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_connection.interface()->registerService(kName, QDBusConnectionInterface::QueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    m_ownsName = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

FakeNotificationServer::~FakeNotificationServer()
{
    if (m_connection.isConnected()) {
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        m_connection.interface()->unregisterService(kName);
    }
    QDBusConnection::disconnectFromBus(m_connection.name());
}

bool FakeNotificationServer::ready(int timeoutMs)
{
    if (m_ownsName)
        return true;
    if (!m_connection.isConnected())
        return false;
    // The bus's word that the name came out of the queue can be missed when
    // it comes right after the request; asking the bus who owns the name
    // cannot.
    const QString self = m_connection.baseService();
    const QDeadlineTimer deadline(timeoutMs);
    QSignalSpy spy(m_connection.interface(), &QDBusConnectionInterface::serviceRegistered);
    while (!m_ownsName) {
        const QDBusReply<QString> owner = m_connection.interface()->serviceOwner(kName);
        if (owner.isValid() && owner.value() == self)
            m_ownsName = true;
        else if (deadline.hasExpired())
            break;
        else
            spy.wait(int(std::clamp<qint64>(deadline.remainingTime(), 1, 100)));
    }
    return m_ownsName;
}

uint FakeNotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                    const QString &summary, const QString &body, const QStringList &actions,
                                    const QVariantMap &hints, int expireTimeout)
{
    const uint id = m_nextId++;
    notifications.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    emit notified();
    return id;
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return capabilities;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    closeRequests.append(id);
    close(id, 3);
    emit closeRequested(id);
}

void FakeNotificationServer::invokeAction(uint id, const QString &key)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"), kName,
                                                     QStringLiteral("ActionInvoked"));
    signal << id << key;
    m_connection.send(signal);
}

void FakeNotificationServer::close(uint id, uint reason)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"), kName,
                                                     QStringLiteral("NotificationClosed"));
    signal << id << reason;
    m_connection.send(signal);
}
