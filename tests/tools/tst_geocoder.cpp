/*
 * Tests Geocoder against a local FakeHttpServer whose address is exported in TARNEL_GEOCODER_URL,
 * awaiting each firstPlace task to completion. A table-driven case maps server replies to a
 * coordinate, no place, or a GeocoderError kind, then checks the request's path, query and
 * User-Agent. Another case checks how the place name is percent-encoded. The last case drives a
 * ManualScheduler by hand to show that requests are spaced one second apart: later calls wait on
 * the scheduler until the clock is advanced.
 */
#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "tools/Geocoder.h"
#include "ManualScheduler.h"
#include "TestRegistry.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTest>

using Response = FakeHttpServer::Response;
using namespace std::chrono_literals;


class TstGeocoder : public QObject
{
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<bool>("found");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        // Holds the kind as an int, or -1 when the lookup must succeed.
        QTest::addColumn<int>("error"); // a GeocoderError::Kind, or -1
        const QJsonObject tower{{QStringLiteral("lat"), QStringLiteral("48.8582599")},
                                {QStringLiteral("lon"), QStringLiteral("2.2945006")},
                                {QStringLiteral("display_name"), QStringLiteral("Tour Eiffel, Paris")}};
        // Only the first result counts, so the second entry's 1, 1 is ignored; coordinates given
        // as strings are read as doubles.
        QTest::newRow("hit") << Response::json(QJsonArray{tower, QJsonObject{{QStringLiteral("lat"), QStringLiteral("1")},
                                                                             {QStringLiteral("lon"), QStringLiteral("1")}}})
                             << true << 48.8582599 << 2.2945006 << -1;
        // Coordinates given as JSON numbers are accepted too.
        QTest::newRow("numbers") << Response::json(QJsonArray{QJsonObject{{QStringLiteral("lat"), -33.8568},
                                                                          {QStringLiteral("lon"), 151.2153}}})
                                 << true << -33.8568 << 151.2153 << -1;
        // An empty array is not an error: the value is an empty optional.
        QTest::newRow("none") << Response::json(QJsonArray{}) << false << 0.0 << 0.0 << -1;
        // A 429 reply is a Status error whatever its body says.
        QTest::newRow("refused") << Response::reply(429, "slow down") << false << 0.0 << 0.0
                                 << int(GeocoderError::Kind::Status);
        QTest::newRow("not JSON") << Response::reply(200, "<html>") << false << 0.0 << 0.0
                                  << int(GeocoderError::Kind::InvalidResponse);
        // A result lacking lat and lon is an InvalidResponse error, not "no place".
        QTest::newRow("no coordinates")
            << Response::json(QJsonArray{QJsonObject{{QStringLiteral("display_name"), QStringLiteral("?")}}}) << false
            << 0.0 << 0.0 << int(GeocoderError::Kind::InvalidResponse);
        QTest::newRow("dropped") << Response::drop() << false << 0.0 << 0.0 << int(GeocoderError::Kind::Transport);
    }

    void answers()
    {
        QFETCH(Response, response);
        QFETCH(bool, found);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(int, error);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_GEOCODER_URL");
        server.on(QStringLiteral("GET"), QStringLiteral("/search"), response);
        ManualScheduler clock;
        QNetworkAccessManager network;
        Geocoder geocoder(clock, network);

        const auto outcome = awaitTask(geocoder.firstPlace(QStringLiteral("Tour Eiffel, Paris")));
        // When an error is expected, the request checks below are skipped.
        if (error >= 0) {
            QCOMPARE(int(outcome.errorAs<GeocoderError>()->kind()), error);
            return;
        }
        QVERIFY(!outcome.error);
        // outcome.value wraps an optional, which is empty when no place was found.
        QCOMPARE(outcome.value->has_value(), found);
        if (found) {
            QCOMPARE((*outcome.value)->latitude, latitude);
            QCOMPARE((*outcome.value)->longitude, longitude);
        }

        const FakeHttpServer::Request request = server.lastRequest();
        QCOMPARE(request.method, QStringLiteral("GET"));
        QCOMPARE(request.pathOnly(), QStringLiteral("/search"));
        // The value is compared fully decoded, so this holds however the space and comma were
        // encoded; queryEncoded checks the raw form.
        QCOMPARE(request.query().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                 QStringLiteral("Tour Eiffel, Paris"));
        QCOMPARE(request.query().queryItemValue(QStringLiteral("format")), QStringLiteral("jsonv2"));
        QCOMPARE(request.query().queryItemValue(QStringLiteral("limit")), QStringLiteral("1"));
        QVERIFY(request.header("User-Agent").startsWith("Tarnel/"));
    }

    // The place's name reaches the service as it was written: "+" and "&"
    // are encoded, so the service reads neither as a space nor as a new
    // parameter.
    void queryEncoded_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("encoded");
        // A space becomes %20, not "+", and é becomes its UTF-8 bytes %C3%A9. The trailing "&"
        // also requires q to come first, with more parameters after it.
        QTest::newRow("plus") << QStringLiteral("C++ Café") << QStringLiteral("q=C%2B%2B%20Caf%C3%A9&");
        QTest::newRow("ampersand and equals") << QStringLiteral("A&B=C") << QStringLiteral("q=A%26B%3DC&");
        QTest::newRow("hash") << QStringLiteral("Rue #4") << QStringLiteral("q=Rue%20%234&");
    }

    void queryEncoded()
    {
        QFETCH(QString, place);
        QFETCH(QString, encoded);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_GEOCODER_URL");
        server.on(QStringLiteral("GET"), QStringLiteral("/search"), Response::json(QJsonArray{}));
        ManualScheduler clock;
        QNetworkAccessManager network;
        Geocoder geocoder(clock, network);

        QVERIFY(!awaitTask(geocoder.firstPlace(place)).error);
        // path is the raw request target including its query, so the encoding can be checked byte
        // for byte.
        const QString target = server.lastRequest().path;
        QVERIFY2(target.startsWith(QStringLiteral("/search?") + encoded), qPrintable(target));
    }

    void oneRequestASecond()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_GEOCODER_URL");
        server.on(QStringLiteral("GET"), QStringLiteral("/search"), Response::json(QJsonArray{}));
        ManualScheduler clock;
        QNetworkAccessManager network;
        Geocoder geocoder(clock, network);

        // All three tasks exist before any is awaited, so the second and third have to queue
        // behind the first.
        QCoro::Task<std::optional<GeoCoordinate>> first = geocoder.firstPlace(QStringLiteral("Lyon"));
        QCoro::Task<std::optional<GeoCoordinate>> second = geocoder.firstPlace(QStringLiteral("Nantes"));
        QCoro::Task<std::optional<GeoCoordinate>> third = geocoder.firstPlace(QStringLiteral("Brest"));
        QVERIFY(!awaitTask(std::move(first)).error);
        // The first went at once; the others wait for their turns.
        QCOMPARE(server.requestCount(), 1);
        // The two later requests each wait on a scheduled step of the clock.
        QCOMPARE(clock.pendingCount(), 2);

        // At 999 ms the second still waits; the extra 1 ms reaches exactly one second after the
        // first request and releases it.
        clock.advance(999ms);
        QCOMPARE(clock.pendingCount(), 2);
        clock.advance(1ms);
        QVERIFY(!awaitTask(std::move(second)).error);
        QCOMPARE(server.requestCount(), 2);
        QCOMPARE(server.lastRequest().query().queryItemValue(QStringLiteral("q")), QStringLiteral("Nantes"));
        // The third is now due one further second after the second went.
        QCOMPARE(clock.pendingCount(), 1);

        clock.advance(1000ms);
        QVERIFY(!awaitTask(std::move(third)).error);
        QCOMPARE(server.requestCount(), 3);

        // Long after: no wait at all.
        clock.advance(5000ms);
        // After five idle seconds, Caen is sent at once and nothing is scheduled.
        QVERIFY(!awaitTask(geocoder.firstPlace(QStringLiteral("Caen"))).error);
        QCOMPARE(clock.pendingCount(), 0);
        QCOMPARE(server.requestCount(), 4);
    }
};

TARNEL_TEST(TstGeocoder)
#include "tst_geocoder.moc"
