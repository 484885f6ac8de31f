/*
 * Runs GeoClueLocation against fake GeoClue2 manager, client and location objects published on a
 * private D-Bus bus, so the tool's calls are answered and recorded without a real location
 * service. Each answers row starts a bus, publishes a Service holding the three fakes and asks for
 * a location. It then checks the coordinates, the DesktopId and accuracy the tool set on the
 * client, and that Start was followed by Stop. The client's Behaviour decides whether it sends a
 * fix, stays silent or refuses Start. withoutService covers a bus with no service and a connection
 * never made.
 */
#include "AwaitTask.h"
#include "platform/desktop/GeoClueLocation.h"
#include "PrivateBus.h"
#include "TestRegistry.h"

#include <tarnel/BuildConfig.h>

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// The manager hands out this path and the fake client is registered there, so the tool reaches the
// fake.
const QString kClientPath = QStringLiteral("/org/freedesktop/GeoClue2/Client/1");
const QString kLocationPath = QStringLiteral("/org/freedesktop/GeoClue2/Client/1/Location/0");

} // namespace

class FakeGeoClueLocation : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Location")
    Q_PROPERTY(double Latitude READ latitude)
    Q_PROPERTY(double Longitude READ longitude)

public:
    // Fixed coordinates, compared exactly by the answers test.
    double latitude() const { return 45.7640; }
    double longitude() const { return 4.8357; }
};

class FakeGeoClueClient : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Client")
    Q_PROPERTY(QString DesktopId READ desktopId WRITE setDesktopId)
    Q_PROPERTY(uint RequestedAccuracyLevel READ accuracy WRITE setAccuracy)

public:
    enum class Behaviour { Locates, Silent, RefusesStart };

    explicit FakeGeoClueClient(Behaviour behaviour)
        : m_behaviour(behaviour)
    {
    }

    QString desktopId() const { return m_desktopId; }
    void setDesktopId(const QString &id) { m_desktopId = id; }
    uint accuracy() const { return m_accuracy; }
    void setAccuracy(uint accuracy) { m_accuracy = accuracy; }
    QStringList calls() const { return m_calls; }

public slots:
    void Start()
    {
        m_calls << QStringLiteral("Start");
        // The service refuses an application that has not named itself.
        if (m_behaviour == Behaviour::RefusesStart || m_desktopId.isEmpty()) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("not allowed"));
            return;
        }
        // The zero-delay timer sends the updates after Start has returned its reply. The first
        // update's old path is "/", and the second repeats the same location path.
        if (m_behaviour == Behaviour::Locates) {
            // A first fix, then a better one at once, as the service does.
            QTimer::singleShot(0, this, [this] {
                emit LocationUpdated(QDBusObjectPath("/"), QDBusObjectPath(kLocationPath));
                emit LocationUpdated(QDBusObjectPath(kLocationPath), QDBusObjectPath(kLocationPath));
            });
        }
    }

    void Stop() { m_calls << QStringLiteral("Stop"); }

signals:
    void LocationUpdated(const QDBusObjectPath &old, const QDBusObjectPath &now);

private:
    Behaviour m_behaviour;
    QString m_desktopId;
    uint m_accuracy = 0;
    // Calls are kept in order, so the test can require Start before Stop.
    QStringList m_calls;
};

class FakeGeoClueManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Manager")

public slots:
    QDBusObjectPath GetClient() { return QDBusObjectPath(kClientPath); }
};

// The location service, played on a bus of the test's own.
class TstMapsLocation : public QObject
{
    Q_OBJECT

private:
    struct Service
    {
        FakeGeoClueManager manager;
        FakeGeoClueClient client;
        FakeGeoClueLocation location;
        QDBusConnection bus;

        Service(FakeGeoClueClient::Behaviour behaviour, QDBusConnection connection)
            : client(behaviour)
            , bus(std::move(connection))
        {
        }

        bool publish()
        {
            const auto everything = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                | QDBusConnection::ExportAllProperties;
            // The registrations short-circuit on the first failure, and the service name is
            // claimed only after all three objects are in place.
            return bus.registerObject(QStringLiteral("/org/freedesktop/GeoClue2/Manager"), &manager, everything)
                && bus.registerObject(kClientPath, &client, everything)
                && bus.registerObject(kLocationPath, &location, everything)
                && bus.registerService(QStringLiteral("org.freedesktop.GeoClue2"));
        }

        // Releases the GeoClue2 name on the private bus when the row ends.
        ~Service() { bus.unregisterService(QStringLiteral("org.freedesktop.GeoClue2")); }
    };

private slots:
    void answers_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<bool>("found");
        QTest::newRow("locates") << int(FakeGeoClueClient::Behaviour::Locates) << true;
        QTest::newRow("no fix in time") << int(FakeGeoClueClient::Behaviour::Silent) << false;
        QTest::newRow("start refused") << int(FakeGeoClueClient::Behaviour::RefusesStart) << false;
    }

    void answers()
    {
        QFETCH(int, behaviour);
        QFETCH(bool, found);
        PrivateBus bus;
        QVERIFY(bus.start());
        // The service and the tool use two separate named connections to the same private bus, so
        // the calls go over the bus.
        Service service(FakeGeoClueClient::Behaviour(behaviour), bus.connect(QStringLiteral("service")));
        QVERIFY(service.publish());
        // The Silent row relies on the 300 ms given here to end with no fix.
        GeoClueLocation location(bus.connect(QStringLiteral("tarnel")), 300ms);

        const TaskOutcome<std::optional<GeoCoordinate>> outcome = awaitTask(location.locate());
        // A missing location is an empty optional, not an error.
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->has_value(), found);
        if (found) {
            QCOMPARE((*outcome.value)->latitude, 45.7640);
            QCOMPARE((*outcome.value)->longitude, 4.8357);
        }
        QCOMPARE(service.client.desktopId(), QString::fromLatin1(BuildConfig::appId));
        // The tool must have set DesktopId and an accuracy before Start, or the fake refuses it.
        QVERIFY(service.client.accuracy() > 0);
        // The service is told to stop looking, whatever came of it. The stop
        // is not awaited by the tool: wait for it here.
        QTRY_COMPARE(service.client.calls(), (QStringList{QStringLiteral("Start"), QStringLiteral("Stop")}));
    }

    void withoutService()
    {
        PrivateBus bus;
        QVERIFY(bus.start());
        GeoClueLocation onEmptyBus(bus.connect(QStringLiteral("tarnel")), 300ms);
        QVERIFY(!awaitTask(onEmptyBus.locate()).value->has_value());

        // A connection object that never connected must also end with no location rather than an
        // error.
        GeoClueLocation withoutBus(QDBusConnection(QStringLiteral("never connected")), 300ms);
        QVERIFY(!awaitTask(withoutBus.locate()).value->has_value());
    }
};

TARNEL_TEST(TstMapsLocation)
#include "tst_mapslocation.moc"
