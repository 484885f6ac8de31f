/*
 * Asks the GeoClue2 service on the given bus for one position fix. locate() gets a client, sets
 * its desktop id and accuracy, and subscribes through LocationWait before starting the client. It
 * then reads the fix's latitude and longitude and stops the client. All the calls on the way share
 * one QDeadlineTimer built from m_timeout, so later steps get only the time the earlier ones left.
 * Any unanswered step, missing signal or out-of-range value ends in none and is logged under the
 * location category.
 */
#include "platform/desktop/GeoClueLocation.h"

#include <tarnel/BuildConfig.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFuture>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroFuture>

#include <memory>

Q_LOGGING_CATEGORY(lcGeoClue, "tarnel.platform.location", QtInfoMsg)

namespace {

const QString kService = QStringLiteral("org.freedesktop.GeoClue2");
const QString kManagerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
const QString kManagerInterface = QStringLiteral("org.freedesktop.GeoClue2.Manager");
const QString kClientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString kLocationInterface = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Street level is enough to start a route from; the service may give less.
constexpr uint kStreetAccuracy = 6;

// Clamped to at least 1 ms: once the deadline has passed, each call gets 1 ms and fails almost at
// once, and a negative timeout never reaches the bus.
int remainingMs(const QDeadlineTimer &deadline)
{
    return int(std::max<qint64>(1, deadline.remainingTime()));
}

QDBusMessage setClientProperty(const QString &client, const QString &name, const QVariant &value)
{
    QDBusMessage set = QDBusMessage::createMethodCall(kService, client, kPropertiesInterface, QStringLiteral("Set"));
    // Properties.Set takes the interface, the name and the value wrapped as a D-Bus variant.
    set << kClientInterface << name << QVariant::fromValue(QDBusVariant(value));
    return set;
}

QDBusMessage getLocationProperty(const QString &location, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(kService, location, kPropertiesInterface, QStringLiteral("Get"));
    get << kLocationInterface << name;
    return get;
}

std::optional<double> degrees(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    // Get answers with a variant; anything that does not convert to a double gives none.
    const double value = reply.arguments().constFirst().value<QDBusVariant>().variant().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

bool answered(const QDBusMessage &reply, const char *step)
{
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    qCInfo(lcGeoClue) << "location service unavailable at" << step << reply.errorName();
    return false;
}

} // namespace

// Waits for the client's first LocationUpdated signal, or for the deadline:
// the future gets the new location's object path, or an empty text.
class LocationWait : public QObject
{
    Q_OBJECT

public:
    // A failed subscription settles at once with empty text, so the await in locate() does not
    // hang.
    LocationWait(QDBusConnection bus, QString client, int timeoutMs)
        : m_bus(std::move(bus))
        , m_client(std::move(client))
    {
        m_promise.start();
        m_connected = m_bus.connect(kService, m_client, kClientInterface, QStringLiteral("LocationUpdated"), this,
                                    SLOT(locationUpdated(QDBusObjectPath, QDBusObjectPath)));
        if (!m_connected) {
            settle(QString());
            return;
        }
        m_timer.setSingleShot(true);
        // The timer runs for the time the shared deadline had left when the wait was made.
        connect(&m_timer, &QTimer::timeout, this, [this] { settle(QString()); });
        m_timer.start(timeoutMs);
    }

    ~LocationWait() override
    {
        if (m_connected)
            m_bus.disconnect(kService, m_client, kClientInterface, QStringLiteral("LocationUpdated"), this,
                             SLOT(locationUpdated(QDBusObjectPath, QDBusObjectPath)));
        // Destruction before any answer still finishes the future, with empty text.
        settle(QString());
    }

    QFuture<QString> future() { return m_promise.future(); }

private slots:
    void locationUpdated(const QDBusObjectPath &, const QDBusObjectPath &location)
    {
        m_timer.stop();
        settle(location.path());
    }

private:
    // Only the first answer counts: later updates (a better fix) come after
    // it was taken. The future always gets a result, since awaiting one
    // without would read a result that is not there.
    void settle(const QString &location)
    {
        // After the first result, later signals and the timer do nothing.
        if (m_promise.future().isFinished())
            return;
        m_promise.addResult(location);
        m_promise.finish();
    }

    QDBusConnection m_bus;
    QString m_client;
    QPromise<QString> m_promise;
    QTimer m_timer;
    bool m_connected = false;
};

GeoClueLocation::GeoClueLocation(QDBusConnection bus, std::chrono::milliseconds timeout)
    : m_bus(std::move(bus))
    , m_timeout(timeout)
{
}

QCoro::Task<std::optional<GeoCoordinate>> GeoClueLocation::locate()
{
    // Without a connected bus nothing is asked.
    if (!m_bus.isConnected()) {
        qCInfo(lcGeoClue) << "no system bus: location unknown";
        co_return std::nullopt;
    }
    // One deadline for every step below.
    const QDeadlineTimer deadline(m_timeout);
    qCDebug(lcGeoClue) << "location asked";

    const QDBusMessage getClient
        = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface, QStringLiteral("GetClient"));
    const QDBusMessage clientReply = co_await m_bus.asyncCall(getClient, remainingMs(deadline));
    if (!answered(clientReply, "client") || clientReply.arguments().isEmpty())
        co_return std::nullopt;
    // GetClient answers with the client's object path; an empty path ends the search.
    const QString client = clientReply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (client.isEmpty())
        co_return std::nullopt;

    // The service lets an application locate only once it has said which one it is.
    const QDBusMessage idReply = co_await m_bus.asyncCall(
        setClientProperty(client, QStringLiteral("DesktopId"), QString::fromLatin1(BuildConfig::appId)),
        remainingMs(deadline));
    if (!answered(idReply, "desktop id"))
        co_return std::nullopt;
    const QDBusMessage accuracyReply = co_await m_bus.asyncCall(
        setClientProperty(client, QStringLiteral("RequestedAccuracyLevel"), QVariant::fromValue(kStreetAccuracy)),
        remainingMs(deadline));
    if (!answered(accuracyReply, "accuracy"))
        co_return std::nullopt;

    // Listening starts before the client does, so the first fix is not missed.
    auto wait = std::make_unique<LocationWait>(m_bus, client, remainingMs(deadline));
    QFuture<QString> updated = wait->future();
    const QDBusMessage start = QDBusMessage::createMethodCall(kService, client, kClientInterface, QStringLiteral("Start"));
    const QDBusMessage startReply = co_await m_bus.asyncCall(start, remainingMs(deadline));
    std::optional<GeoCoordinate> found;
    if (answered(startReply, "start")) {
        const QString location = co_await updated;
        // An empty path (timeout or failed subscription) and "/" both count as no fix.
        if (location.isEmpty() || location == QLatin1String("/")) {
            qCInfo(lcGeoClue) << "no location in time";
        } else {
            // The two properties are read one after the other, each with the rest of the deadline.
            const QDBusMessage latitude = co_await m_bus.asyncCall(
                getLocationProperty(location, QStringLiteral("Latitude")), remainingMs(deadline));
            const QDBusMessage longitude = co_await m_bus.asyncCall(
                getLocationProperty(location, QStringLiteral("Longitude")), remainingMs(deadline));
            const std::optional<double> lat = degrees(latitude);
            const std::optional<double> lon = degrees(longitude);
            // A failed read, or a value out of range such as a latitude of 91, leaves `found`
            // empty.
            if (lat && lon && qAbs(*lat) <= 90 && qAbs(*lon) <= 180) {
                found = GeoCoordinate{*lat, *lon};
                qCInfo(lcGeoClue) << "location found";
            }
        }
    }
    // Disconnects from LocationUpdated before Stop, so no later update reaches the wait.
    wait.reset();
    // One fix is all that is needed; the service need not keep looking.
    const QDBusMessage stop = QDBusMessage::createMethodCall(kService, client, kClientInterface, QStringLiteral("Stop"));
    // Stop is not awaited and its reply is ignored. It gets the full m_timeout, not the rest of
    // the deadline, so it is sent even after the deadline has passed.
    m_bus.asyncCall(stop, int(m_timeout.count()));
    co_return found;
}

#include "GeoClueLocation.moc"
