/*
 * Runs the Spotify agent tools against a fake HTTP server set up by SpotifyFixture. The tests
 * cover the tool records and their schemas, how each tool body turns its arguments into Web API
 * requests, the like toggle and its id checks, token renewal after a 401, and the now-playing
 * toast after a play. Each test builds a fresh fixture, scripts the server's answers and runs a
 * tool body through awaitTask. It then compares the returned or thrown text and the requests the
 * server saw. The tests expect toasts captured by RecordingToast to arrive only after its deliver
 * flushes posted meta-calls.
 */
#include "core/Localization.h"
#include "platform/desktop/LibsecretStore.h"
#include "SpotifyFixture.h"
#include "TestRegistry.h"

#include <tarnel/BuildConfig.h>

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>

using Response = FakeHttpServer::Response;
using Request = FakeHttpServer::Request;
using namespace std::chrono_literals;

namespace {

using Body = QCoro::Task<QString> (*)(QJsonObject, SpotifyTools::Services);

// Lets data rows name a tool by string. QHash::value gives a null pointer for a name not in the
// table, so every row must use one of the nine names below.
Body bodyNamed(const QString &tool)
{
    // Static, so the table is built on the first call and reused by every row afterwards.
    static const QHash<QString, Body> bodies{
        {"spotify_search", SpotifyTools::runSpotifySearch},
        {"spotify_play", SpotifyTools::runSpotifyPlay},
        {"spotify_pause", SpotifyTools::runSpotifyPause},
        {"spotify_next", SpotifyTools::runSpotifyNext},
        {"spotify_volume", SpotifyTools::runSpotifyVolume},
        {"spotify_status", SpotifyTools::runSpotifyStatus},
        {"spotify_playlists", SpotifyTools::runSpotifyPlaylists},
        {"spotify_get_show_episodes", SpotifyTools::runSpotifyGetShowEpisodes},
        {"spotify_toggle_like", SpotifyTools::runSpotifyToggleLike},
    };
    return bodies.value(tool);
}

// Wraps an access token in the JSON the token endpoint answers with. Renewal rows hand out "at-2"
// so the repeated call's bearer can be told apart from the stored "at-1".
QJsonObject tokens(const QString &access)
{
    return QJsonObject{{"access_token", access}};
}

// The toasts handed to the agent's toast, in order.
class RecordingToast
{
public:
    // Filled in the order the tool calls showToast.
    QList<NowPlayingToast> shown;

    // `services` showing their toasts here.
    SpotifyTools::Services over(SpotifyTools::Services services)
    {
        // The lambda captures this, so the RecordingToast must outlive every call to the returned
        // services' showToast. In the tests it lives on the test's stack for the whole run.
        services.showToast = [this](const NowPlayingToast &toast) { shown << toast; };
        return services;
    }

    // Delivers what was queued for the event loop.
    void deliver() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }
};

} // namespace

// QTest runs each private slot as a test. A slot whose name ends in _data supplies the rows for
// the slot of the same name without that suffix.
class TstSpotifyTools : public QObject
{
    Q_OBJECT

private slots:
    // The schema checks below index by position, so they hold only while the tools keep the order
    // asserted here: 0 search, 1 play, 2 pause, 3 next, 4 volume, 5 status, 6 playlists, 7
    // episodes, 8 toggle like.
    void records()
    {
        const AgentToolList records = SpotifyTools::records(SpotifyTools::Services());
        QStringList names;
        for (const AgentTool &tool : records) {
            names << tool.name;
            // A tool's id and name must be the same string, for every tool.
            QCOMPARE(tool.id, tool.name);
            QCOMPARE(tool.category, QStringLiteral("music"));
            QCOMPARE(tool.parametersSchema.value("type"), QJsonValue("object"));
            QVERIFY(tool.parametersSchema.value("properties").isObject());
            QVERIFY(tool.execute);
        }
        QCOMPARE(names, (QStringList{"spotify_search", "spotify_play", "spotify_pause", "spotify_next", "spotify_volume",
                                     "spotify_status", "spotify_playlists", "spotify_get_show_episodes",
                                     "spotify_toggle_like"}));

        const auto schema = [&records](int index) { return records.at(index).parametersSchema; };
        QCOMPARE(schema(0).value("required"), QJsonValue(QJsonArray{"query"}));
        QVERIFY(!schema(1).contains("required"));
        // Indexes 2, 3 and 6 are pause, next and playlists: tools that take no arguments, so their
        // properties object is empty and they list nothing as required.
        for (int index : {2, 3, 6}) {
            QCOMPARE(schema(index).value("properties"), QJsonValue(QJsonObject()));
            QVERIFY(!schema(index).contains("required"));
        }
        QVERIFY(!schema(5).contains("required"));
        QCOMPARE(schema(4).value("required"), QJsonValue(QJsonArray{"percent"}));
        QCOMPARE(schema(7).value("required"), QJsonValue(QJsonArray{"show_id"}));
        QCOMPARE(schema(8).value("required"), QJsonValue(QJsonArray{"action"}));
        QCOMPARE(schema(7).value("properties"),
                 QJsonValue(QJsonObject{{"show_id", QJsonObject{{"type", "string"}, {"description", "Show ID"}}},
                                        {"limit", QJsonObject{{"type", "integer"}, {"description", "Max episodes"}}}}));
        QCOMPARE(records.at(1).description, QStringLiteral("Play Spotify track or playlist"));
    }

    // Records built again work on the same client: the one their services
    // hand out when a tool runs.
    void recordsUseSharedClient()
    {
        // Uses the real LibsecretStore under the build's keychain service name, so this test needs
        // a session keyring to be available.
        SpotifyFixture fixture;
        // The shared client reads its token from the session's keyring.
        LibsecretStore keyring(QString::fromUtf8(BuildConfig::keychainService));
        QVERIFY(keyring.write(QStringLiteral("spotify_access_token"), "at-1"));
        // QCOMPARE returns from the slot when it fails, and the scope guard still removes the
        // stored token on that early return.
        const auto forget = qScopeGuard([&keyring] { keyring.remove(QStringLiteral("spotify_access_token")); });
        fixture.server.on("GET", "/v1/search", Response::json(QJsonObject{
            {"artists", QJsonObject{{"items", QJsonArray{QJsonObject{{"name", "Queen"}, {"uri", "spotify:artist:a1"}}}}}}}));
        // Builds the records anew in each round. fixture.api holding exactly one result after each
        // search shows that the search ran through fixture.api, the client the services hand out.
        // Two server requests in all show that each round made one call.
        for (int round = 0; round < 2; ++round) {
            const AgentToolList records = SpotifyTools::records(fixture.services());
            const TaskOutcome<QString> outcome = awaitTask(records.first().execute(QJsonObject{{"query", "queen"}}));
            QCOMPARE(*outcome.value, QStringLiteral("1. [artist] Queen (uri: spotify:artist:a1)"));
            QCOMPARE(fixture.api.lastSearchResults().size(), 1);
        }
        QCOMPARE(fixture.server.requestCount(), 2);
    }

    // Arguments read by key and type, with their defaults.
    void arguments_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("result");

        // Every search asks for the same five item types with a limit of 5, whatever the query.
        const QString types = QStringLiteral("&type=track,artist,album,show,episode&limit=5");
        // A missing query and a numeric query both send an empty q, so a non-string value is read
        // as the empty default.
        QTest::newRow("search, no query") << "spotify_search" << QJsonObject() << "GET /v1/search?q=" + types << L("api_no_result");
        QTest::newRow("search, query as number") << "spotify_search" << QJsonObject{{"query", 5}} << "GET /v1/search?q=" + types
                                                 << L("api_no_result");
        // The spaces are percent-encoded rather than trimmed.
        QTest::newRow("search, untrimmed") << "spotify_search" << QJsonObject{{"query", " abba "}}
                                           << "GET /v1/search?q=%20abba%20" + types << L("api_no_result");
        QTest::newRow("pause") << "spotify_pause" << QJsonObject() << "PUT /v1/me/player/pause" << L("api_playback_paused");
        QTest::newRow("next") << "spotify_next" << QJsonObject() << "POST /v1/me/player/next" << L("api_next_track");
        // Volume is clamped to 0–100 and defaults to 50. A percent given as text counts as
        // missing, so "80" also gives 50, while 150 is cut down to 100.
        QTest::newRow("volume, none") << "spotify_volume" << QJsonObject() << "PUT /v1/me/player/volume?volume_percent=50"
                                      << "Volume regle a 50%";
        QTest::newRow("volume, as text") << "spotify_volume" << QJsonObject{{"percent", "80"}}
                                         << "PUT /v1/me/player/volume?volume_percent=50" << "Volume regle a 50%";
        QTest::newRow("volume, 80") << "spotify_volume" << QJsonObject{{"percent", 80}}
                                    << "PUT /v1/me/player/volume?volume_percent=80" << "Volume regle a 80%";
        QTest::newRow("volume, 150") << "spotify_volume" << QJsonObject{{"percent", 150}}
                                     << "PUT /v1/me/player/volume?volume_percent=100" << "Volume regle a 100%";
        QTest::newRow("status, none") << "spotify_status" << QJsonObject() << "GET /v1/me/player/currently-playing"
                                      << L("api_no_playing");
        // The type is matched without regard to case. Only "recent" selects the ten recently
        // played items, and any other value reads the current track.
        QTest::newRow("status, other") << "spotify_status" << QJsonObject{{"type", "history"}}
                                       << "GET /v1/me/player/currently-playing" << L("api_no_playing");
        QTest::newRow("status, ReCeNt") << "spotify_status" << QJsonObject{{"type", "ReCeNt"}}
                                        << "GET /v1/me/player/recently-played?limit=10" << L("api_no_history");
        QTest::newRow("playlists") << "spotify_playlists" << QJsonObject() << "GET /v1/me/playlists?limit=10"
                                   << L("api_no_playlist");
        // The episode limit defaults to 10, and the market is always FR.
        QTest::newRow("episodes, default limit") << "spotify_get_show_episodes" << QJsonObject{{"show_id", "s1"}}
                                                 << "GET /v1/shows/s1/episodes?limit=10&market=FR" << "Aucun episode trouve";
        QTest::newRow("episodes, limit 3") << "spotify_get_show_episodes" << QJsonObject{{"show_id", "s1"}, {"limit", 3}}
                                           << "GET /v1/shows/s1/episodes?limit=3&market=FR" << "Aucun episode trouve";
    }

    void arguments()
    {
        QFETCH(QString, tool);
        QFETCH(QJsonObject, args);
        QFETCH(QString, request);
        QFETCH(QString, result);
        SpotifyFixture fixture;
        // A "*" method with the "/v1/" prefix answers every API call with an empty 204. That is
        // why the listing tools report their no-result texts, and each row expects exactly one
        // request.
        fixture.server.onPrefix("*", "/v1/", Response::reply(204));

        const TaskOutcome<QString> outcome = awaitTask(bodyNamed(tool)(args, fixture.services()));
        // The empty thrown text is checked first, so dereferencing outcome.value below is only
        // reached when the body did not throw.
        QCOMPARE(thrownText(outcome.error), QString());
        QCOMPARE(*outcome.value, result);
        QCOMPARE(fixture.apiTargets(), QStringList{request});
    }

    void toggleLike_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<Response>("current"); // what currently-playing answers
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("result");

        const Response playing = Response::json(QJsonObject{{"item", QJsonObject{{"uri", "spotify:track:now"}}}});
        const Response nothing = Response::reply(204);
        const QString read = QStringLiteral("GET /v1/me/player/currently-playing");
        // The action is compared without regard to case. Only "unlike" sends DELETE, and any other
        // or missing action likes with PUT.
        QTest::newRow("like a uri") << QJsonObject{{"action", "like"}, {"uri", "spotify:track:abc"}} << playing
                                    << QStringList{"PUT /v1/me/tracks?ids=abc"} << L("api_liked");
        QTest::newRow("UnLike a uri") << QJsonObject{{"action", "UnLike"}, {"uri", "spotify:track:abc"}} << playing
                                      << QStringList{"DELETE /v1/me/tracks?ids=abc"} << L("api_unliked");
        QTest::newRow("other action likes") << QJsonObject{{"action", "remove"}, {"uri", "spotify:track:abc"}} << playing
                                            << QStringList{"PUT /v1/me/tracks?ids=abc"} << L("api_liked");
        QTest::newRow("no action likes") << QJsonObject{{"uri", "spotify:track:abc"}} << playing
                                         << QStringList{"PUT /v1/me/tracks?ids=abc"} << L("api_liked");
        // A missing or empty uri makes the tool first read currently-playing. It then likes the
        // playing item's id, "now", taken from spotify:track:now.
        QTest::newRow("like what plays") << QJsonObject{{"action", "like"}} << playing
                                         << QStringList{read, "PUT /v1/me/tracks?ids=now"} << L("api_liked");
        QTest::newRow("unlike what plays, empty uri") << QJsonObject{{"action", "unlike"}, {"uri", ""}} << playing
                                                      << QStringList{read, "DELETE /v1/me/tracks?ids=now"} << L("api_unliked");
        QTest::newRow("nothing plays") << QJsonObject{{"action", "like"}} << nothing << QStringList{read}
                                       << QStringLiteral("Aucun titre en cours");
        // For a track URI, ids gets the text after "spotify:track:". Any other URI is sent whole.
        // Either way the value is percent-encoded, so "a,b&market=US" stays one ids value and
        // cannot add a parameter.
        QTest::newRow("another kind of uri, encoded") << QJsonObject{{"uri", "spotify:episode:e1"}} << playing
                                                      << QStringList{"PUT /v1/me/tracks?ids=spotify%3Aepisode%3Ae1"} << L("api_liked");
        QTest::newRow("uri with a second id") << QJsonObject{{"uri", "spotify:track:a,b&market=US"}} << playing
                                              << QStringList{"PUT /v1/me/tracks?ids=a%2Cb%26market%3DUS"} << L("api_liked");
        // Ids that would change the path, query or fragment, and empty or "." ids, end in "URL
        // invalide" before any request is sent, so the expected request list is empty.
        for (const char *unsafe : {"spotify:track:../../me/player/pause", "spotify:track:a?ids=b", "spotify:track:a#b",
                                   "spotify:track:", "spotify:track:."})
            QTest::newRow(unsafe) << QJsonObject{{"uri", unsafe}} << playing << QStringList() << QStringLiteral("URL invalide");
    }

    void toggleLike()
    {
        QFETCH(QJsonObject, args);
        QFETCH(Response, current);
        QFETCH(QStringList, requests);
        QFETCH(QString, result);
        SpotifyFixture fixture;
        fixture.server.on("GET", "/v1/me/player/currently-playing", current);
        // The "*" method lets one rule answer both the PUT and the DELETE on the tracks endpoint.
        fixture.server.onPrefix("*", "/v1/me/tracks", Response::reply(200));

        const TaskOutcome<QString> outcome = awaitTask(SpotifyTools::runSpotifyToggleLike(args, fixture.services()));
        // Compares the thrown text when there is one and the returned text otherwise, so rows can
        // expect failures as well as results.
        QCOMPARE(outcome.error ? thrownText(outcome.error) : *outcome.value, result);
        QCOMPARE(fixture.apiTargets(), requests);
    }

    // An expired token is renewed once and the same call repeated once;
    // other failures go straight to the agent.
    void renewal_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QList<Response>>("answers"); // of the Web API, in order
        QTest::addColumn<bool>("refreshToken"); // stored
        QTest::addColumn<QString>("result"); // or the error's text
        QTest::addColumn<int>("renewals");
        QTest::addColumn<QList<QByteArray>>("tokensSent");

        // A 401 whose body reports an expired token: the only answer that triggers a renewal in
        // these rows.
        const Response expired = Response::reply(401, R"({"error":{"status":401,"message":"The access token expired"}})");
        const Response ok = Response::reply(204);
        // The first request carries at-1 and gets 401. The token endpoint then hands out at-2, and
        // the single repeat carries it and succeeds.
        QTest::newRow("401, renewed, repeated")
            << "spotify_pause" << QJsonObject() << QList<Response>{expired, ok} << true << L("api_playback_paused") << 1
            << QList<QByteArray>{"Bearer at-1", "Bearer at-2"};
        // A second 401 after the renewal is not renewed again; the error is reported instead.
        QTest::newRow("401 twice: one renewal")
            << "spotify_pause" << QJsonObject() << QList<Response>{expired, expired} << true
            << QStringLiteral("Token Spotify expire.") << 1 << QList<QByteArray>{"Bearer at-1", "Bearer at-2"};
        // Without a stored refresh token there is no token request and no repeat.
        QTest::newRow("renewal fails: no repeat")
            << "spotify_pause" << QJsonObject() << QList<Response>{expired, ok} << false << QStringLiteral("Spotify non connecte.")
            << 0 << QList<QByteArray>{"Bearer at-1"};
        // The Retry-After value is carried into the error text, and no renewal is attempted.
        QTest::newRow("429: no renewal")
            << "spotify_pause" << QJsonObject() << QList<Response>{Response::reply(429).withHeader("Retry-After", "7"), ok} << true
            << QStringLiteral("Spotify rate limit. Retry: 7s") << 0 << QList<QByteArray>{"Bearer at-1"};
        QTest::newRow("500: no renewal")
            << "spotify_pause" << QJsonObject() << QList<Response>{Response::reply(500, "x"), ok} << true
            << QStringLiteral("Spotify erreur 500: x") << 0 << QList<QByteArray>{"Bearer at-1"};
        QTest::newRow("like: the write renewed")
            << "spotify_toggle_like" << QJsonObject{{"uri", "spotify:track:abc"}} << QList<Response>{expired, ok} << true
            << L("api_liked") << 1 << QList<QByteArray>{"Bearer at-1", "Bearer at-2"};
        // With no uri, the first request is the currently-playing read. A 401 there ends the call
        // with no renewal and no write.
        QTest::newRow("like: the current-track read is not")
            << "spotify_toggle_like" << QJsonObject() << QList<Response>{expired, ok} << true
            << QStringLiteral("Token Spotify expire.") << 0 << QList<QByteArray>{"Bearer at-1"};
    }

    void renewal()
    {
        QFETCH(QString, tool);
        QFETCH(QJsonObject, args);
        QFETCH(QList<Response>, answers);
        QFETCH(bool, refreshToken);
        QFETCH(QString, result);
        QFETCH(int, renewals);
        QFETCH(QList<QByteArray>, tokensSent);
        SpotifyFixture fixture;
        // The fixture's secrets hold a refresh token unless this row removes it, which makes
        // renewal impossible.
        if (!refreshToken)
            fixture.secrets->items.remove(QStringLiteral("spotify_refresh_token"));
        // Registers one rule per answer, so the rows expect the n-th API request to get the n-th
        // answer.
        for (const Response &answer : answers)
            fixture.server.onPrefix("*", "/v1/", answer);
        // The token endpoint answers every renewal with at-2.
        fixture.server.on("POST", fixture.tokenPath(), Response::json(tokens("at-2")));

        const TaskOutcome<QString> outcome = awaitTask(bodyNamed(tool)(args, fixture.services()));
        QCOMPARE(outcome.error ? thrownText(outcome.error) : *outcome.value, result);
        QCOMPARE(fixture.tokenRequests().size(), renewals);
        // Only API requests are collected here, so the Authorization headers sent to the token
        // endpoint are not in this list.
        QList<QByteArray> sent;
        for (const Request &request : fixture.apiRequests())
            sent << request.header("Authorization");
        QCOMPARE(sent, tokensSent);
        // No token text may leak into what the agent sees.
        QVERIFY(!result.contains(QLatin1String("at-")));
    }

    void playToast_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("toastFor"); // the search item's URI; empty: none

        // The uri is looked up among the last search results, and a toast follows only for an item
        // found there.
        QTest::newRow("a track the search listed") << QJsonObject{{"uri", "spotify:track:t1"}} << QStringLiteral("spotify:track:t1");
        QTest::newRow("a show the search listed") << QJsonObject{{"uri", "spotify:show:s1"}} << QStringLiteral("spotify:show:s1");
        QTest::newRow("context the search listed") << QJsonObject{{"context_uri", "spotify:album:b1"}} << QStringLiteral("spotify:album:b1");
        QTest::newRow("uri wins over context") << QJsonObject{{"uri", "spotify:track:t2"}, {"context_uri", "spotify:album:b1"}}
                                               << QStringLiteral("spotify:track:t2");
        // A URI that the last search did not list gives no toast.
        QTest::newRow("a uri no search listed") << QJsonObject{{"uri", "spotify:track:zz"}} << QString();
        // An item that came without a URI is not what a resume plays.
        QTest::newRow("resume") << QJsonObject() << QString();
    }

    // The toast shows the search item's name, artist and picture, after the
    // tool has answered.
    void playToast()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, toastFor);
        SpotifyFixture fixture;
        RecordingToast toast;
        // The search must run first: play looks for its toast item among the results the search
        // left in fixture.api.
        fixture.server.on("GET", "/v1/search", Response::json(spotifyFixtureJson(QStringLiteral("search.json"))));
        // Play's devices request gets an empty device list.
        fixture.server.on("GET", "/v1/me/player/devices", Response::json(QJsonObject{{"devices", QJsonArray()}}));
        fixture.server.on("PUT", "/v1/me/player/play", Response::reply(204));
        QVERIFY(!awaitTask(SpotifyTools::runSpotifySearch(QJsonObject{{"query", "queen"}}, fixture.services())).error);

        int shownWhenAnswered = -1;
        // Records how many toasts exist at the moment the play body returns. The test expects 0
        // there, because the toast reaches the recorder only after deliver.
        const auto play = [&]() -> QCoro::Task<QString> {
            QCoro::Task<QString> task = SpotifyTools::runSpotifyPlay(args, toast.over(fixture.services()));
            QString text = co_await std::move(task);
            shownWhenAnswered = int(toast.shown.size());
            co_return text;
        };
        const TaskOutcome<QString> outcome = awaitTask(play());
        QCOMPARE(*outcome.value, L(QStringLiteral("api_playback_started")));
        QCOMPARE(shownWhenAnswered, 0);
        // Flushes the posted meta-calls, which lets any pending toast reach RecordingToast.
        toast.deliver();

        if (toastFor.isEmpty()) {
            QVERIFY(toast.shown.isEmpty());
            return;
        }
        // Finds the search item with the expected URI. The toast must carry its name, artist and
        // picture, the "music.note" icon and a 3-second duration.
        SpotifyAPI::SearchResult item;
        for (const SpotifyAPI::SearchResult &result : fixture.api.lastSearchResults()) {
            if (result.uri == toastFor)
                item = result;
        }
        QCOMPARE(toast.shown,
                 (QList<NowPlayingToast>{{item.name, item.artist, item.imageURL, QStringLiteral("music.note"), 3s}}));
    }

    void playToastDetails()
    {
        SpotifyFixture fixture;
        RecordingToast toast;
        fixture.server.on("GET", "/v1/search", Response::json(spotifyFixtureJson(QStringLiteral("search.json"))));
        fixture.server.on("GET", "/v1/me/player/devices", Response::json(QJsonObject{{"devices", QJsonArray()}}));
        // Play answers 500 here, so the first play below throws.
        fixture.server.on("PUT", "/v1/me/player/play", Response::reply(500, "down"));
        awaitTask(SpotifyTools::runSpotifySearch(QJsonObject{{"query", "queen"}}, fixture.services()));

        // A failed play shows nothing.
        const QJsonObject args{{"uri", "spotify:track:t1"}};
        QCOMPARE(thrownText(awaitTask(SpotifyTools::runSpotifyPlay(args, toast.over(fixture.services()))).error),
                 QStringLiteral("Spotify erreur 500: down"));
        toast.deliver();
        QVERIFY(toast.shown.isEmpty());

        // The first search item: its name, its artist, the album's picture.
        fixture.server.clearScript();
        fixture.server.on("GET", "/v1/me/player/devices", Response::json(QJsonObject{{"devices", QJsonArray()}}));
        fixture.server.on("PUT", "/v1/me/player/play", Response::reply(204));
        awaitTask(SpotifyTools::runSpotifyPlay(args, toast.over(fixture.services())));
        toast.deliver();
        QCOMPARE(toast.shown.size(), 1);
        QCOMPARE(toast.shown.first().title, QStringLiteral("Bohemian Rhapsody"));
        QCOMPARE(toast.shown.first().subtitle, QStringLiteral("Queen"));
        // The picture is the album's 640-wide image from search.json.
        QCOMPARE(toast.shown.first().imageURL, std::optional(QStringLiteral("https://i.scdn.co/image/t1-640")));

        // With no toast plugged in, playing still answers.
        QVERIFY(!awaitTask(SpotifyTools::runSpotifyPlay(args, fixture.services())).error);
        toast.deliver();
        QCOMPARE(toast.shown.size(), 1);
    }
};

// The class is declared in this .cpp, so the moc output included below supplies its Q_OBJECT
// meta-object code.
TARNEL_TEST(TstSpotifyTools)

#include "tst_spotifytools.moc"
