/*
 * Tests the music client against a fake server through SpotifyFixture, which stores an access
 * token, records sleeps instead of waiting and stands in for the application launcher. Data tables
 * drive each public operation: refusals without a token, error texts, body parsing, query and path
 * encoding, formatted listings and the play flow. play first reads the device list to pick a
 * preferred device and falls back to the active one. On a 404 it finds or starts the desktop app
 * and polls for a device before playing on it. The desktop app tests use the session bus, with a
 * registered running instance where needed.
 */
#include "FakeApplications.h"
#include "core/Localization.h"
#include "SpotifyFixture.h"
#include "TestRegistry.h"

#include <QTest>

using Response = FakeHttpServer::Response;
using Request = FakeHttpServer::Request;
using namespace std::chrono_literals;

namespace {

// The answer when discovery ends without a usable device. It is returned as a value, not thrown.
const QString kGiveUp = QStringLiteral(
    "Spotify ouvert mais aucun appareil detecte. Lance une musique manuellement dans Spotify puis reessaie.");

// Wraps the devices as the device-list endpoint's top-level object.
QJsonObject deviceList(const QJsonArray &devices)
{
    return QJsonObject{{"devices", devices}};
}

// A null id or name leaves that key out, for devices the client must skip or name by default.
QJsonObject device(const QString &id, const QString &type, const QString &name = QString())
{
    QJsonObject object{{"type", type}};
    if (!id.isNull())
        object.insert("id", id);
    if (!name.isNull())
        object.insert("name", name);
    return object;
}

// Runs one operation of the client by name, for the tables below.
QCoro::Task<QString> runOperation(SpotifyAPI &api, const QString &operation)
{
    // Any unknown name falls through to currentlyPlaying. The fixed limits of 10 match the targets
    // expected in lists_data.
    if (operation == QLatin1String("search"))
        return api.search(QStringLiteral("queen"), QStringLiteral("track"), 5);
    if (operation == QLatin1String("play"))
        return api.play(QStringLiteral("spotify:track:t1"), std::nullopt);
    if (operation == QLatin1String("setVolume"))
        return api.setVolume(40);
    if (operation == QLatin1String("recentlyPlayed"))
        return api.recentlyPlayed(10);
    if (operation == QLatin1String("playlists"))
        return api.playlists(10);
    if (operation == QLatin1String("showEpisodes"))
        return api.showEpisodes(QStringLiteral("s1"), 10);
    return api.currentlyPlaying();
}

} // namespace

class TstSpotifyAPI : public QObject
{
    Q_OBJECT

private slots:
    // Covers every operation that calls the API. devices is checked apart below, because it
    // answers instead of throwing.
    void withoutToken_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *operation : {"search", "play", "setVolume", "recentlyPlayed", "playlists", "showEpisodes",
                                      "currentlyPlaying"})
            QTest::newRow(operation) << QString::fromLatin1(operation);
    }

    // Nothing leaves without a token; the device list alone answers "none".
    void withoutToken()
    {
        QFETCH(QString, operation);
        SpotifyFixture fixture;
        // With the stored access token removed, every operation throws before any request is
        // built.
        fixture.secrets->items.remove(QStringLiteral("spotify_access_token"));

        const TaskOutcome<QString> outcome = awaitTask(runOperation(fixture.api, operation));
        QCOMPARE(thrownText(outcome.error), QStringLiteral("Spotify non connecte."));
        QCOMPARE(fixture.server.requestCount(), 0);

        const TaskOutcome<std::optional<QString>> devices = awaitTask(fixture.api.devices());
        QVERIFY(!devices.error);
        // devices returns an empty optional instead of throwing when no token is stored.
        QVERIFY(!devices.value->has_value());
    }

    void failures_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<QString>("text");

        // These are the same texts as JsonHttp::checkSpotify: 429 appends the Retry-After seconds
        // only when given, and a 500 body is cut to 200 characters.
        QTest::newRow("401") << Response::reply(401, "{}") << QStringLiteral("Token Spotify expire.");
        QTest::newRow("429 with Retry-After")
            << Response::reply(429).withHeader("Retry-After", "7") << QStringLiteral("Spotify rate limit. Retry: 7s");
        QTest::newRow("429 without") << Response::reply(429) << QStringLiteral("Spotify rate limit.");
        QTest::newRow("500, long body cut")
            << Response::reply(500, QByteArray(500, 'x')) << QStringLiteral("Spotify erreur 500: ") + QString(200, 'x');
        QTest::newRow("time-out") << Response::neverAnswer()
                                  << L(QStringLiteral("request_timed_out"));
    }

    void failures()
    {
        QFETCH(Response, answer);
        QFETCH(QString, text);
        // Only the silent server waits for a shortened time-out.
        SpotifyFixture fixture(answer.action == Response::Action::NeverAnswer ? 200ms : SpotifyAPI::requestTimeout);
        fixture.server.on("GET", "/v1/me/playlists", answer);

        const TaskOutcome<QString> outcome = awaitTask(fixture.api.playlists(10));
        QCOMPARE(thrownText(outcome.error), text);
        // The token travels in its header and nowhere else.
        QCOMPARE(fixture.server.lastRequest().header("Authorization"), QByteArray("Bearer at-1"));
        QVERIFY(!text.contains(QLatin1String("at-1")));
    }

    void answerBodies_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<bool>("fails");

        // post tolerates answers without a JSON object: no body, an empty body or an array all
        // give an empty object. Only text that is not JSON at all throws a SystemError.
        QTest::newRow("204, no body") << Response::reply(204) << QJsonObject() << false;
        QTest::newRow("200, empty body") << Response::reply(200) << QJsonObject() << false;
        QTest::newRow("object") << Response::json(QJsonObject{{"a", 1}}) << QJsonObject{{"a", 1}} << false;
        QTest::newRow("array") << Response::json(QJsonArray{1, 2}) << QJsonObject() << false;
        QTest::newRow("not JSON") << Response::reply(200, "<html>") << QJsonObject() << true;
    }

    void answerBodies()
    {
        QFETCH(Response, answer);
        QFETCH(QJsonObject, object);
        QFETCH(bool, fails);
        SpotifyFixture fixture;
        fixture.server.on("POST", "/v1/me/player/next", answer);

        // Given only a path, post sends no Content-Type and no body, and the path is resolved
        // under /v1.
        const TaskOutcome<QJsonObject> outcome = awaitTask(fixture.api.post(QStringLiteral("/me/player/next")));
        QCOMPARE(bool(outcome.errorAs<SystemError>()), fails);
        if (!fails)
            QCOMPARE(*outcome.value, object);
        const Request request = fixture.server.lastRequest();
        QCOMPARE(request.method, QStringLiteral("POST"));
        QVERIFY(!request.hasHeader("Content-Type"));
        QVERIFY(request.body.isEmpty());
    }

    // Each query value arrives whole: nothing in it can start another
    // parameter or turn into a space.
    void searchQueryEncoding_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("encoded");

        // Spaces become %20 rather than +. A literal %25 is escaped again to %2525, so nothing
        // gets decoded twice. Accented letters are sent as their percent-encoded UTF-8 bytes, and
        // an empty query still sends q=.
        QTest::newRow("ampersand") << QStringLiteral("rock & roll") << QStringLiteral("rock%20%26%20roll");
        QTest::newRow("plus") << QStringLiteral("C++") << QStringLiteral("C%2B%2B");
        QTest::newRow("question mark") << QStringLiteral("?") << QStringLiteral("%3F");
        QTest::newRow("equals, hash, slash") << QStringLiteral("a=b#c/d") << QStringLiteral("a%3Db%23c%2Fd");
        QTest::newRow("percent") << QStringLiteral("100%25") << QStringLiteral("100%2525");
        QTest::newRow("accents") << QStringLiteral("été") << QStringLiteral("%C3%A9t%C3%A9");
        QTest::newRow("empty") << QString() << QString();
    }

    void searchQueryEncoding()
    {
        QFETCH(QString, query);
        QFETCH(QString, encoded);
        SpotifyFixture fixture;
        fixture.server.on("GET", "/v1/search", Response::json(QJsonObject()));

        const TaskOutcome<QString> outcome
            = awaitTask(fixture.api.search(query, QStringLiteral("track,artist,album,show,episode"), 5));
        QVERIFY(!outcome.error);
        const Request request = fixture.server.lastRequest();
        // The raw path is compared, and the type list keeps its commas unescaped.
        QCOMPARE(request.path, QStringLiteral("/v1/search?q=") + encoded
                                   + QStringLiteral("&type=track,artist,album,show,episode&limit=5"));
        // Fully decoding q must give back the original text, which proves the round trip.
        QCOMPARE(request.query().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), query);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer at-1"));
    }

    // The fixture file's sections come back as track, artist, album, show under the podcast label,
    // then episode, each numbered from 1. The ? and empty fields come from items in the file that
    // lack those fields.
    void searchSections()
    {
        SpotifyFixture fixture;
        const QJsonObject answer = spotifyFixtureJson(QStringLiteral("search.json"));
        QVERIFY(!answer.isEmpty());
        fixture.server.on("GET", "/v1/search", Response::json(answer));

        const TaskOutcome<QString> outcome = awaitTask(fixture.api.search(QStringLiteral("queen"), QStringLiteral("track"), 5));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, QString::fromUtf8("1. [track] Bohemian Rhapsody — Queen (uri: spotify:track:t1)\n"
                                                   "2. [track] Under Pressure — Queen, David Bowie (uri: spotify:track:t2)\n"
                                                   "3. [track] ? — ? (uri: )\n"
                                                   "4. [track] Instrumental —  (uri: spotify:track:t4)\n"
                                                   "5. [track] Fifth — ? (uri: spotify:track:t5)\n"
                                                   "1. [artist] Queen (uri: spotify:artist:a1)\n"
                                                   "1. [album] Discovery — Daft Punk (uri: spotify:album:b1)\n"
                                                   "2. [album] Unknown — ? (uri: spotify:album:b2)\n"
                                                   "1. [podcast] Le Code a change — France Inter (uri: spotify:show:s1)\n"
                                                   "2. [podcast] No publisher — ? (uri: spotify:show:s2)\n"
                                                   "3. [podcast] Third — P (uri: spotify:show:s3)\n"
                                                   "1. [episode] Episode 12 (uri: spotify:episode:e1)"));

        using Result = SpotifyAPI::SearchResult;
        const auto image = [](const char *name) { return std::optional(QStringLiteral("https://i.scdn.co/image/") + QLatin1String(name)); };
        const QList<Result> expected{
            {"Bohemian Rhapsody", "Queen", "spotify:track:t1", image("t1-640")},
            {"Under Pressure", "Queen, David Bowie", "spotify:track:t2", std::nullopt},
            {"?", "?", "", std::nullopt},
            {"Instrumental", "", "spotify:track:t4", std::nullopt},
            {"Fifth", "?", "spotify:track:t5", std::nullopt},
            {"Queen", "", "spotify:artist:a1", image("a1")},
            {"Discovery", "Daft Punk", "spotify:album:b1", image("b1")},
            {"Unknown", "?", "spotify:album:b2", std::nullopt},
            {"Le Code a change", "France Inter", "spotify:show:s1", image("s1")},
            {"No publisher", "?", "spotify:show:s2", std::nullopt},
            {"Third", "P", "spotify:show:s3", std::nullopt},
            {"Episode 12", "", "spotify:episode:e1", std::nullopt},
        };
        QCOMPARE(fixture.api.lastSearchResults(), expected);

        // A failed search keeps them; one that finds nothing empties them.
        fixture.server.clearScript();
        // A 500 throws and leaves the results of the previous search in place.
        fixture.server.on("GET", "/v1/search", Response::reply(500, "down"));
        QVERIFY(awaitTask(fixture.api.search(QStringLiteral("x"), QStringLiteral("track"), 5)).error);
        QCOMPARE(fixture.api.lastSearchResults(), expected);

        fixture.server.clearScript();
        // A section whose items is not an array counts as nothing found: the answer is the
        // no-result text and the stored list is cleared.
        fixture.server.on("GET", "/v1/search", Response::json(QJsonObject{{"tracks", QJsonObject{{"items", "none"}}}}));
        const TaskOutcome<QString> nothing = awaitTask(fixture.api.search(QStringLiteral("x"), QStringLiteral("track"), 5));
        QCOMPARE(*nothing.value, L(QStringLiteral("api_no_result")));
        QVERIFY(fixture.api.lastSearchResults().isEmpty());
    }

    // Tracks and episodes go in uris, and any other kind goes in context_uri. A uri wins over a
    // context, and with neither no body is sent, which resumes playback.
    void playBodies_data()
    {
        QTest::addColumn<QJsonValue>("uri"); // null: none
        QTest::addColumn<QJsonValue>("contextUri");
        QTest::addColumn<QByteArray>("body"); // empty: no body

        const QJsonValue none;
        QTest::newRow("track") << QJsonValue("spotify:track:t1") << none << QByteArray(R"({"uris":["spotify:track:t1"]})");
        QTest::newRow("episode") << QJsonValue("spotify:episode:e1") << none << QByteArray(R"({"uris":["spotify:episode:e1"]})");
        for (const char *kind : {"album", "artist", "playlist", "show"}) {
            const QString uri = QStringLiteral("spotify:%1:x1").arg(QLatin1String(kind));
            QTest::newRow(kind) << QJsonValue(uri) << none
                                << QJsonDocument(QJsonObject{{"context_uri", uri}}).toJson(QJsonDocument::Compact);
        }
        QTest::newRow("uri wins over context") << QJsonValue("spotify:track:t1") << QJsonValue("spotify:album:b1")
                                               << QByteArray(R"({"uris":["spotify:track:t1"]})");
        QTest::newRow("context alone") << none << QJsonValue("spotify:playlist:p1")
                                       << QByteArray(R"({"context_uri":"spotify:playlist:p1"})");
        QTest::newRow("neither: resume") << none << none << QByteArray();
    }

    void playBodies()
    {
        QFETCH(QJsonValue, uri);
        QFETCH(QJsonValue, contextUri);
        QFETCH(QByteArray, body);
        SpotifyFixture fixture;
        // An empty device list gives no preferred device, so the PUT carries no device_id.
        fixture.server.on("GET", "/v1/me/player/devices", Response::json(deviceList({})));
        fixture.server.on("PUT", "/v1/me/player/play", Response::reply(204));

        const auto text = [](const QJsonValue &value) { return value.isString() ? std::optional(value.toString()) : std::nullopt; };
        const TaskOutcome<QString> outcome = awaitTask(fixture.api.play(text(uri), text(contextUri)));
        QCOMPARE(*outcome.value, L(QStringLiteral("api_playback_started")));
        QCOMPARE(fixture.apiTargets(), (QStringList{"GET /v1/me/player/devices", "PUT /v1/me/player/play"}));
        const Request put = fixture.server.lastRequest();
        QCOMPARE(put.body, body);
        // Content-Type is set exactly when a body is sent.
        QCOMPARE(put.hasHeader("Content-Type"), !body.isEmpty());
    }

    // A computer is preferred over a phone, a device without an id is skipped, and a speaker is
    // never preferred. A failed list means playing on the active device. The chosen id is
    // percent-encoded in the query.
    void playDeviceChoice_data()
    {
        QTest::addColumn<Response>("devices");
        QTest::addColumn<bool>("preferredFails");
        QTest::addColumn<QStringList>("puts");

        const QString bare = QStringLiteral("PUT /v1/me/player/play");
        QTest::newRow("computer before phone")
            << Response::json(deviceList({device("s1", "Smartphone"), device("c1", "Computer")})) << false
            << QStringList{bare + "?device_id=c1"};
        QTest::newRow("phone alone") << Response::json(deviceList({device("s1", "Smartphone")})) << false
                                     << QStringList{bare + "?device_id=s1"};
        QTest::newRow("computer without id") << Response::json(deviceList({device({}, "Computer"), device("s1", "Smartphone")}))
                                             << false << QStringList{bare + "?device_id=s1"};
        QTest::newRow("speaker only") << Response::json(deviceList({device("k1", "Speaker")})) << false << QStringList{bare};
        QTest::newRow("list fails") << Response::reply(500) << false << QStringList{bare};
        QTest::newRow("id encoded") << Response::json(deviceList({device("a b&c", "Computer")})) << false
                                    << QStringList{bare + "?device_id=a%20b%26c"};
        // When the PUT to the preferred device fails, play tries once more without device_id.
        QTest::newRow("preferred refuses: the active one plays")
            << Response::json(deviceList({device("c1", "Computer")})) << true
            << QStringList{bare + "?device_id=c1", bare};
    }

    void playDeviceChoice()
    {
        QFETCH(Response, devices);
        QFETCH(bool, preferredFails);
        QFETCH(QStringList, puts);
        SpotifyFixture fixture;
        fixture.server.on("GET", "/v1/me/player/devices", devices);
        // When preferredFails is set, only a PUT carrying a device_id fails.
        fixture.server.on("PUT", "/v1/me/player/play", [preferredFails](const Request &request) {
            const bool toDevice = request.query().hasQueryItem(QStringLiteral("device_id"));
            return toDevice && preferredFails ? Response::reply(502, "bad gateway") : Response::reply(204);
        });

        const TaskOutcome<QString> outcome = awaitTask(fixture.api.play(QStringLiteral("spotify:track:t1"), std::nullopt));
        QCOMPARE(*outcome.value, L(QStringLiteral("api_playback_started")));
        QStringList sent = fixture.apiTargets();
        QCOMPARE(sent.takeFirst(), QStringLiteral("GET /v1/me/player/devices"));
        QCOMPARE(sent, puts);
        // None of these cases reach discovery, so nothing is launched.
        QVERIFY(fixture.launcher.started.isEmpty());
    }

    // A failure that the client gets over is still written down, with its
    // text and without the token.
    void failuresGotOverAreLogged_data()
    {
        QTest::addColumn<Response>("devices");
        QTest::addColumn<Response>("preferredPlay");
        QTest::addColumn<QString>("logged");
        QTest::newRow("device list") << Response::reply(500, "down") << Response::reply(204)
                                     << "spotify device list not read: Spotify erreur 500: down";
        QTest::newRow("preferred device")
            << Response::json(deviceList({device("c1", "Computer")})) << Response::reply(502, "bad gateway")
            << "spotify play on the preferred device failed: Spotify erreur 502: bad gateway - trying the active one";
    }

    void failuresGotOverAreLogged()
    {
        QFETCH(Response, devices);
        QFETCH(Response, preferredPlay);
        QFETCH(QString, logged);
        SpotifyFixture fixture;
        fixture.server.on("GET", "/v1/me/player/devices", devices);
        // The preferred device gets the scripted answer, and the fallback to the active device
        // succeeds.
        fixture.server.on("PUT", "/v1/me/player/play", [preferredPlay](const Request &request) {
            return request.query().hasQueryItem(QStringLiteral("device_id")) ? preferredPlay : Response::reply(204);
        });

        // ignoreMessage both requires this exact info line and hides it, so the test fails unless
        // the text is logged as written.
        QTest::ignoreMessage(QtInfoMsg, qPrintable(logged));
        const TaskOutcome<QString> outcome = awaitTask(fixture.api.play(QStringLiteral("spotify:track:t1"), std::nullopt));
        QCOMPARE(*outcome.value, L(QStringLiteral("api_playback_started")));
    }

    void playOnGivenDevice()
    {
        SpotifyFixture fixture;
        // No device-list route is set: with an explicit device, the list is never read.
        fixture.server.on("PUT", "/v1/me/player/play", Response::reply(404, "no device"));
        const TaskOutcome<QString> outcome
            = awaitTask(fixture.api.play(QStringLiteral("spotify:track:t1"), std::nullopt, QStringLiteral("d1")));
        // A chosen device is asked once, and its failure is the answer.
        QCOMPARE(thrownText(outcome.error), QStringLiteral("Spotify erreur 404: no device"));
        // There is no fallback to the active device and no discovery.
        QCOMPARE(fixture.apiTargets(), QStringList{"PUT /v1/me/player/play?device_id=d1"});
    }

    // With no active device, the desktop app is found or started, then its
    // device is looked for three times at most.
    void deviceDiscovery_data()
    {
        // Starting the app waits 3 s before the first look, while a running app is looked at
        // without delay; every later look waits 2 s. Only the first device of a list is tried, so
        // a list whose first device has no id counts as empty. The result names the device, or
        // Spotify when it has no name.
        QTest::addColumn<bool>("running");
        QTest::addColumn<QList<QJsonArray>>("lookups"); // the device lists after the 404, in order
        QTest::addColumn<QString>("result");
        QTest::addColumn<QList<std::chrono::milliseconds>>("sleeps");
        QTest::addColumn<QString>("playedOn"); // empty: no second PUT

        const QJsonArray empty;
        const QJsonArray kitchen{device("d1", "Speaker", "Kitchen")};
        QTest::newRow("not running: started, device on the second look")
            << false << QList<QJsonArray>{empty, kitchen} << QStringLiteral("Lecture lancee sur Kitchen")
            << QList<std::chrono::milliseconds>{3s, 2s} << QStringLiteral("d1");
        QTest::newRow("not running: three empty lists")
            << false << QList<QJsonArray>{empty, empty, empty} << kGiveUp
            << QList<std::chrono::milliseconds>{3s, 2s, 2s} << QString();
        QTest::newRow("running: device at once, no name")
            << true << QList<QJsonArray>{QJsonArray{device("d2", "Computer")}} << QStringLiteral("Lecture lancee sur Spotify")
            << QList<std::chrono::milliseconds>{} << QStringLiteral("d2");
        QTest::newRow("running: three empty lists")
            << true << QList<QJsonArray>{empty, empty, empty} << kGiveUp << QList<std::chrono::milliseconds>{2s, 2s} << QString();
        QTest::newRow("running: first device without id")
            << true << QList<QJsonArray>{QJsonArray{device({}, "Computer"), device("d3", "Computer")}, empty, empty} << kGiveUp
            << QList<std::chrono::milliseconds>{2s, 2s} << QString();
    }

    void deviceDiscovery()
    {
        QFETCH(bool, running);
        QFETCH(QList<QJsonArray>, lookups);
        QFETCH(QString, result);
        QFETCH(QList<std::chrono::milliseconds>, sleeps);
        QFETCH(QString, playedOn);
        // While it lives, RunningSpotifyApp is registered on the session bus, so discovery finds
        // the app already running.
        std::optional<RunningSpotifyApp> app;
        if (running) {
            app.emplace();
            QVERIFY(app->isRegistered());
        }
        SpotifyFixture fixture;
        // The first list is the one play looks at for a preferred device.
        fixture.server.on("GET", "/v1/me/player/devices", Response::json(deviceList({})));
        // These lists are served in order after the first one, one per look.
        for (const QJsonArray &list : lookups)
            fixture.server.on("GET", "/v1/me/player/devices", Response::json(deviceList(list)));
        // A PUT without a device gets a 404 with NO_ACTIVE_DEVICE, which starts discovery. The PUT
        // aimed at the found device succeeds.
        fixture.server.on("PUT", "/v1/me/player/play", [](const Request &request) {
            return request.query().hasQueryItem(QStringLiteral("device_id"))
                ? Response::reply(204)
                : Response::json(QJsonObject{{"error", QJsonObject{{"status", 404}, {"reason", "NO_ACTIVE_DEVICE"}}}}, 404);
        });

        const TaskOutcome<QString> outcome = awaitTask(fixture.api.play(QStringLiteral("spotify:album:b1"), std::nullopt));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, result);
        QCOMPARE(fixture.sleeps, sleeps);
        // Starting passes all candidate desktop ids in a single call.
        QCOMPARE(fixture.launcher.started,
                 running ? QList<QStringList>{} : QList<QStringList>{SpotifyDesktopApp::desktopIds()});

        QStringList expected{"GET /v1/me/player/devices", "PUT /v1/me/player/play"};
        for (int i = 0; i < lookups.size(); ++i)
            expected << QStringLiteral("GET /v1/me/player/devices");
        if (!playedOn.isEmpty())
            expected << QStringLiteral("PUT /v1/me/player/play?device_id=") + playedOn;
        QCOMPARE(fixture.apiTargets(), expected);
        // The replayed request keeps the album as context_uri.
        if (!playedOn.isEmpty())
            QCOMPARE(fixture.server.lastRequest().body, QByteArray(R"({"context_uri":"spotify:album:b1"})"));
    }

    void deviceDiscoveryFailures()
    {
        SpotifyFixture fixture;
        fixture.launcher.installed = false;
        fixture.server.on("GET", "/v1/me/player/devices", Response::json(deviceList({})));
        fixture.server.on("PUT", "/v1/me/player/play", Response::reply(500, "oops"));
        // Another failure of the play request is the answer: no discovery.
        TaskOutcome<QString> outcome = awaitTask(fixture.api.play(QStringLiteral("spotify:track:t1"), std::nullopt));
        QCOMPARE(thrownText(outcome.error), QStringLiteral("Spotify erreur 500: oops"));
        QVERIFY(fixture.launcher.started.isEmpty());

        // A failed look for devices ends the discovery with its error.
        fixture.server.clearScript();
        fixture.server.clearRequests();
        fixture.server.on("GET", "/v1/me/player/devices", Response::json(deviceList({})));
        // The second devices GET, which is discovery's first look, is rate limited.
        fixture.server.on("GET", "/v1/me/player/devices", Response::reply(429).withHeader("Retry-After", "3"));
        // A bare 404, without the NO_ACTIVE_DEVICE body, is still enough to start discovery.
        fixture.server.on("PUT", "/v1/me/player/play", Response::reply(404));
        outcome = awaitTask(fixture.api.play(QStringLiteral("spotify:track:t1"), std::nullopt));
        QCOMPARE(thrownText(outcome.error), QStringLiteral("Spotify rate limit. Retry: 3s"));
        // Not installed: asked all the same, and waited for.
        QCOMPARE(fixture.launcher.started.size(), 1);
        // The 3 s wait after starting is the only sleep, because the first look already fails.
        QCOMPARE(fixture.sleeps, QList<std::chrono::milliseconds>{3s});
    }

    void desktopApp()
    {
        AppLauncher launcher;
        SpotifyDesktopApp app(QDBusConnection::sessionBus(), launcher);
        // isRunning follows the registration: false before, true while RunningSpotifyApp lives,
        // and false again once it is destroyed.
        QCOMPARE(awaitTask(app.isRunning()).value, std::optional(false));
        {
            RunningSpotifyApp running;
            QVERIFY(running.isRegistered());
            QCOMPARE(awaitTask(app.isRunning()).value, std::optional(true));
        }
        QCOMPARE(awaitTask(app.isRunning()).value, std::optional(false));

        // open succeeds while the launcher reports the app installed and fails otherwise, passing
        // the three candidate desktop ids in this order.
        QVERIFY(app.open());
        launcher.installed = false;
        QVERIFY(!app.open());
        QCOMPARE(launcher.started.first(), (QStringList{"spotify.desktop", "com.spotify.Client.desktop", "spotify_spotify.desktop"}));

        // A bus connection that was never opened gives false rather than an error.
        SpotifyDesktopApp offline(QDBusConnection(QStringLiteral("not-connected")), launcher);
        QCOMPARE(awaitTask(offline.isRunning()).value, std::optional(false));
    }

    // The Flatpak's entry, when it is the one installed, is started by the
    // desktop's own launcher.
    void desktopAppInstalledAsFlatpak()
    {
        // The entry records the arguments it is started with, so the launch can be observed from
        // the test.
        FakeApplications apps;
        apps.install(QStringLiteral("com.spotify.Client.desktop"), apps.recorderEntry("--uri=spotify:"));
        DesktopLauncher launcher;
        SpotifyDesktopApp app(QDBusConnection::sessionBus(), launcher);
        QVERIFY(app.open());
        // The launch completes asynchronously, hence QTRY_VERIFY. The recorded arguments are the
        // work folder followed by the entry's uri argument.
        QTRY_VERIFY(apps.recorded());
        QCOMPARE(*apps.recorded(), (QStringList{apps.workFolder(), "--uri=spotify:"}));
    }

    // The percent is clamped to 0–100 before it is sent, including 64-bit values beyond the int
    // range in both directions.
    void volume_data()
    {
        QTest::addColumn<qint64>("percent");
        QTest::addColumn<QString>("level");

        QTest::newRow("-5") << qint64(-5) << QStringLiteral("0");
        QTest::newRow("0") << qint64(0) << QStringLiteral("0");
        QTest::newRow("42") << qint64(42) << QStringLiteral("42");
        QTest::newRow("150") << qint64(150) << QStringLiteral("100");
        QTest::newRow("beyond int") << qint64(5000000000) << QStringLiteral("100");
        QTest::newRow("far below") << qint64(-5000000000) << QStringLiteral("0");
    }

    void volume()
    {
        QFETCH(qint64, percent);
        QFETCH(QString, level);
        SpotifyFixture fixture;
        fixture.server.on("PUT", "/v1/me/player/volume", Response::reply(204));

        const TaskOutcome<QString> outcome = awaitTask(fixture.api.setVolume(percent));
        QCOMPARE(*outcome.value, QStringLiteral("Volume regle a ") + level + QLatin1Char('%'));
        const Request request = fixture.server.lastRequest();
        QCOMPARE(request.path, QStringLiteral("/v1/me/player/volume?volume_percent=") + level);
        // The volume PUT carries Content-Length 0 and no body.
        QCOMPARE(request.header("Content-Length"), QByteArray("0"));

        // A device id is appended after volume_percent, percent-encoded.
        awaitTask(fixture.api.setVolume(percent, QStringLiteral("d 1")));
        QCOMPARE(fixture.server.lastRequest().path,
                 QStringLiteral("/v1/me/player/volume?volume_percent=") + level + QStringLiteral("&device_id=d%201"));
    }

    // Each row serves one answer under /v1/ and checks both the exact target and the formatted
    // text. Missing fields print ? or 0. Mistyped or empty item lists give the localized no-result
    // texts. A missing is_playing counts as paused.
    void lists_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("target");
        QTest::addColumn<Response>("answer");
        QTest::addColumn<QString>("text");

        const QJsonObject track{{"name", "Song"}, {"uri", "spotify:track:t1"}, {"artists", QJsonArray{QJsonObject{{"name", "Band"}}}}};
        // The second history item has no track, so it prints as ? alone.
        QTest::newRow("history") << "recentlyPlayed" << "/v1/me/player/recently-played?limit=10"
                                 << Response::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"track", track}}, QJsonObject{{"played_at", "x"}}}}})
                                 << QString::fromUtf8("1. Song — Band (uri: spotify:track:t1)\n2. ?");
        QTest::newRow("history empty") << "recentlyPlayed" << "/v1/me/player/recently-played?limit=10"
                                       << Response::json(QJsonObject{{"items", QJsonArray()}}) << L("api_no_history");
        QTest::newRow("playlists") << "playlists" << "/v1/me/playlists?limit=10"
                                   << Response::json(QJsonObject{{"items", QJsonArray{
                                          QJsonObject{{"name", "Road"}, {"uri", "spotify:playlist:p1"}, {"tracks", QJsonObject{{"total", 42}}}},
                                          QJsonObject{{"name", "New"}, {"uri", "spotify:playlist:p2"}}}}})
                                   << QStringLiteral("1. Road (42 titres) (uri: spotify:playlist:p1)\n2. New (0 titres) (uri: spotify:playlist:p2)");
        QTest::newRow("playlists mistyped") << "playlists" << "/v1/me/playlists?limit=10"
                                            << Response::json(QJsonObject{{"items", "x"}}) << L("api_no_playlist");
        const QString longText = QStringLiteral("Une émission qui parle de code, de logiciels libres et de ceux qui les écrivent, chaque semaine.");
        // Durations are whole minutes rounded down, so 359999 ms gives 5. A missing date prints
        // empty. The description is cut to 80 characters, and ... is appended even to the short
        // one.
        QTest::newRow("episodes") << "showEpisodes" << "/v1/shows/s1/episodes?limit=10&market=FR"
                                  << Response::json(QJsonObject{{"items", QJsonArray{
                                         QJsonObject{{"name", "E1"}, {"uri", "spotify:episode:e1"}, {"duration_ms", 359999},
                                                     {"release_date", "2024-05-01"}, {"description", "Ten chars!"}},
                                         QJsonObject{{"name", "E2"}, {"uri", "spotify:episode:e2"}, {"description", longText}}}}})
                                  << QString::fromUtf8("1. E1 (5 min, 2024-05-01) — Ten chars!... (uri: spotify:episode:e1)\n"
                                                       "2. E2 (0 min, ) — ")
                + longText.left(80) + QStringLiteral("... (uri: spotify:episode:e2)");
        QTest::newRow("episodes none") << "showEpisodes" << "/v1/shows/s1/episodes?limit=10&market=FR"
                                       << Response::json(QJsonObject()) << QStringLiteral("Aucun episode trouve");
        const QJsonObject item{{"name", "Song"}, {"artists", QJsonArray{QJsonObject{{"name", "A"}}, QJsonObject{{"name", "B"}}}}};
        QTest::newRow("now playing") << "currentlyPlaying" << "/v1/me/player/currently-playing"
                                     << Response::json(QJsonObject{{"is_playing", true}, {"item", item}})
                                     << L("api_playing") + QString::fromUtf8(" : Song — A, B");
        QTest::newRow("paused") << "currentlyPlaying" << "/v1/me/player/currently-playing"
                                << Response::json(QJsonObject{{"is_playing", false}, {"item", item}})
                                << L("api_paused") + QString::fromUtf8(" : Song — A, B");
        QTest::newRow("playing, no flag") << "currentlyPlaying" << "/v1/me/player/currently-playing"
                                          << Response::json(QJsonObject{{"item", item}})
                                          << L("api_paused") + QString::fromUtf8(" : Song — A, B");
        // A 204 on currently-playing means nothing is playing, not an error.
        QTest::newRow("nothing playing: 204") << "currentlyPlaying" << "/v1/me/player/currently-playing"
                                              << Response::reply(204) << L("api_no_playing");
    }

    void lists()
    {
        QFETCH(QString, operation);
        QFETCH(QString, target);
        QFETCH(Response, answer);
        QFETCH(QString, text);
        SpotifyFixture fixture;
        // onPrefix answers every GET under /v1/, so apiTargets shows which target the operation
        // asked for.
        fixture.server.onPrefix("GET", "/v1/", answer);

        const TaskOutcome<QString> outcome = awaitTask(runOperation(fixture.api, operation));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, text);
        QCOMPARE(fixture.apiTargets(), QStringList{"GET " + target});
    }

    // An id from the model stays in its place in the path or query.
    void identifiers_data()
    {
        // Ids containing a slash, being . or .., empty, or containing ? or # are refused with URL
        // invalide. Other ids are percent-encoded as a single path segment, an existing %
        // included.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("target"); // empty: refused, nothing sent

        QTest::newRow("plain") << QStringLiteral("4rOoJ6Egrf8K2IrywzwOMk") << QStringLiteral("/v1/shows/4rOoJ6Egrf8K2IrywzwOMk/episodes?limit=3&market=FR");
        QTest::newRow("space and ampersand") << QStringLiteral("a b&limit=50") << QStringLiteral("/v1/shows/a%20b%26limit%3D50/episodes?limit=3&market=FR");
        QTest::newRow("percent") << QStringLiteral("%2F") << QStringLiteral("/v1/shows/%252F/episodes?limit=3&market=FR");
        QTest::newRow("slash") << QStringLiteral("s1/../../me") << QString();
        QTest::newRow("dot dot") << QStringLiteral("..") << QString();
        QTest::newRow("lone dot") << QStringLiteral(".") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("question mark") << QStringLiteral("s1?market=US") << QString();
        QTest::newRow("hash") << QStringLiteral("s1#x") << QString();
    }

    void identifiers()
    {
        QFETCH(QString, id);
        QFETCH(QString, target);
        SpotifyFixture fixture;
        fixture.server.onPrefix("GET", "/v1/", Response::json(QJsonObject()));

        const TaskOutcome<QString> outcome = awaitTask(fixture.api.showEpisodes(id, 3));
        if (target.isEmpty()) {
            QCOMPARE(thrownText(outcome.error), QStringLiteral("URL invalide"));
            // The refusal comes before any request is built, so the server counts none.
            QCOMPARE(fixture.server.requestCount(), 0);
        } else {
            QVERIFY(!outcome.error);
            QCOMPARE(fixture.server.lastRequest().path, target);
        }
    }
};

TARNEL_TEST(TstSpotifyAPI)

#include "tst_spotifyapi.moc"
