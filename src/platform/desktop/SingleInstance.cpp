#include "platform/desktop/SingleInstance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

namespace {
constexpr char kApplicationInterface[] = "org.freedesktop.Application";
}

// The org.freedesktop.Application interface as the running instance serves
// it. ActivateAction is part of the interface; Tarnel has no actions to run.
class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    ApplicationAdaptor(QObject *exported, SingleInstance *owner)
        : QDBusAbstractAdaptor(exported)
        , m_owner(owner)
    {
    }

public slots:
    void Activate(const QVariantMap &platformData)
    {
        Q_UNUSED(platformData);
        emit m_owner->activateRequested();
    }

    void Open(const QStringList &uris, const QVariantMap &platformData)
    {
        Q_UNUSED(platformData);
        QList<QUrl> urls;
        for (const QString &uri : uris)
            urls << QUrl(uri);
        emit m_owner->openRequested(urls);
    }

    void ActivateAction(const QString &actionName, const QVariantList &parameter,
                        const QVariantMap &platformData)
    {
        Q_UNUSED(actionName);
        Q_UNUSED(parameter);
        Q_UNUSED(platformData);
    }

private:
    SingleInstance *m_owner;
};

SingleInstance::SingleInstance(const QString &appId, const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_service(appId)
{
    QString path = appId;
    path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
    m_path = QLatin1Char('/') + path;
}

SingleInstance::~SingleInstance()
{
    if (m_ownsName) {
        m_connection.unregisterObject(m_path);
        m_connection.unregisterService(m_service);
    }
}

SingleInstance::Role SingleInstance::claim()
{
    if (m_ownsName)
        return Role::Primary;
    // Without a session bus there is nobody to hand over to: run alone.
    if (!m_connection.isConnected() || !m_connection.interface())
        return Role::Primary;

    // The object is in place before the name is taken, so a request that
    // arrives right after finds it.
    if (!m_exported) {
        m_exported = new QObject(this);
        new ApplicationAdaptor(m_exported, this);
    }
    m_connection.registerObject(m_path, m_exported, QDBusConnection::ExportAdaptors);

    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_connection.interface()->registerService(m_service, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_ownsName = true;
        return Role::Primary;
    }
    m_connection.unregisterObject(m_path);
    // A bus that refuses the name for another reason cannot reach a running
    // instance either: run alone rather than not at all.
    if (!reply.isValid())
        return Role::Primary;
    return Role::Secondary;
}

bool SingleInstance::handOver(const QList<QUrl> &urls, int timeoutMs)
{
    if (!m_connection.isConnected())
        return false;
    QDBusMessage call;
    if (urls.isEmpty()) {
        call = QDBusMessage::createMethodCall(m_service, m_path, QLatin1String(kApplicationInterface),
                                              QStringLiteral("Activate"));
        call << QVariantMap();
    } else {
        QStringList uris;
        for (const QUrl &url : urls)
            uris << url.toString(QUrl::FullyEncoded);
        call = QDBusMessage::createMethodCall(m_service, m_path, QLatin1String(kApplicationInterface),
                                              QStringLiteral("Open"));
        call << uris << QVariantMap();
    }
    // This process has nothing else to do meanwhile, so it may wait.
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString SingleInstance::serviceName() const
{
    return m_service;
}

QString SingleInstance::objectPath() const
{
    return m_path;
}

#include "SingleInstance.moc"
