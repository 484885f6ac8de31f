/*
 * Tests the podcast tool through answer(), which runs runPodcastEpisodes on JSON arguments against
 * a FakeHttpServer whose base URL is exported as TARNEL_PODCASTS_URL, then compares the text the
 * tool returns. The helpers in the anonymous namespace build directory-style JSON: podcast rows,
 * episode rows and the results envelope around them. search covers many shapes of /search reply,
 * episodes covers /lookup replies and how each episode line is formatted, and arguments covers
 * open_url and missing input, where no request may reach the server. Request paths are checked as
 * well, so encoded user text cannot add query parameters.
 */
#include "FakeHttpServer.h"
#include "tools/PodcastTool.h"
#include "RecordingLauncher.h"
#include "TestRegistry.h"
#include "ToolTestSupport.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTest>

using Response = FakeHttpServer::Response;

namespace {

// Builds a directory row for a podcast; its collectionId is what the tool shows as podcast_id.
QJsonObject podcast(const QString &name, const QString &author, qint64 id)
{
    return {{QStringLiteral("wrapperType"), QStringLiteral("track")},
            {QStringLiteral("kind"), QStringLiteral("podcast")},
            {QStringLiteral("collectionName"), name},
            {QStringLiteral("artistName"), author},
            {QStringLiteral("collectionId"), id}};
}

// Builds an episode row with a fixed release date and a trackViewUrl that ends in the title, so
// each expected open_url can be written from the title alone.
QJsonObject episode(const QString &title, qint64 millis, const QString &summary)
{
    return {{QStringLiteral("wrapperType"), QStringLiteral("podcastEpisode")},
            {QStringLiteral("trackName"), title},
            {QStringLiteral("trackTimeMillis"), millis},
            {QStringLiteral("releaseDate"), QStringLiteral("2024-05-01T04:00:00Z")},
            {QStringLiteral("shortDescription"), summary},
            {QStringLiteral("trackViewUrl"), QStringLiteral("https://podcasts.example/e/") + title}};
}

// Wraps rows in the envelope the tool reads, with resultCount set to the number of rows.
Response results(const QJsonArray &items)
{
    return Response::json(QJsonObject{{QStringLiteral("resultCount"), items.size()}, {QStringLiteral("results"), items}});
}

} // namespace

// The podcast tool against a local directory server.
class TstPodcastTool : public QObject
{
    Q_OBJECT

private:
    // Shared by every call to answer(); each call builds a new PodcastDirectory over it.
    QNetworkAccessManager m_network;

    QString answer(const char *json, RecordingLauncher &launcher)
    {
        // answerOf pulls out the tool's text reply; the launcher records any URL the tool asks to
        // open.
        return answerOf(runPodcastEpisodes(toolArguments(json), PodcastDirectory(m_network), launcher));
    }

private slots:
    void search_data()
    {
        // found is the /search reply, answer the expected text, and requests the expected request
        // count, where -1 means the count is not checked.
        QTest::addColumn<Response>("found");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("requests");
        QTest::newRow("several") << results({podcast("Affaires sensibles", "France Inter", 1001),
                                             podcast("Affaires étrangères", "France Culture", 1002)})
                                 << "Podcasts trouves:\n"
                                    "1. Affaires sensibles par France Inter (podcast_id: 1001)\n"
                                    "2. Affaires étrangères par France Culture (podcast_id: 1002)\n"
                                    "Utilise podcast_id pour voir les episodes."
                                 << 1;
        // A missing name shows as "?" and a missing author as empty; a collectionId given as the
        // string "7" is read as 0, not 7.
        QTest::newRow("missing fields") << results({QJsonObject{}, QJsonObject{{"collectionId", "7"}}})
                                        << "Podcasts trouves:\n1. ? par  (podcast_id: 0)\n2. ? par  (podcast_id: 0)\n"
                                           "Utilise podcast_id pour voir les episodes."
                                        << 1;
        QTest::newRow("none") << results({}) << "Aucun podcast trouve pour: rock & roll" << 1;
        // A 400 reply that is still JSON counts as no results rather than an error; only an
        // unparsable or dropped reply gives the error text.
        QTest::newRow("no results array") << Response::json(QJsonObject{{"errorMessage", "Invalid value(s)"}}, 400)
                                          << "Aucun podcast trouve pour: rock & roll" << 1;
        QTest::newRow("results not objects") << Response::json(QJsonObject{{"results", QJsonArray{1, 2}}})
                                             << "Aucun podcast trouve pour: rock & roll" << 1;
        // A top-level array is not read as results, even when its rows are valid.
        QTest::newRow("a list, not an object") << Response::json(QJsonArray{podcast("A", "B", 1)})
                                               << "Aucun podcast trouve pour: rock & roll" << 1;
        QTest::newRow("not JSON") << Response::reply(200, "<html>busy</html>", "text/html")
                                  << "Erreur de recherche podcast" << 1;
        QTest::newRow("dropped") << Response::drop() << "Erreur de recherche podcast" << -1;
    }

    void search()
    {
        QFETCH(Response, found);
        QFETCH(QString, answer);
        QFETCH(int, requests);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_PODCASTS_URL");
        server.on(QStringLiteral("GET"), QStringLiteral("/search"), found);
        RecordingLauncher launcher;

        // The answer echoes the query as given, "&" included.
        QCOMPARE(this->answer(R"({"query":"rock & roll","limit":4})", launcher), answer);
        if (requests >= 0)
            QCOMPARE(server.requestCount(), requests);
        // The "&" stays inside the one term; nothing else is added.
        const FakeHttpServer::Request request = server.requests().constFirst();
        QCOMPARE(request.method, QStringLiteral("GET"));
        // The call asks for limit 4 but /search is expected with limit=3, while the lookup test
        // below keeps the caller's 5; country is always FR here.
        QCOMPARE(request.path,
                 QStringLiteral("/search?term=rock%20%26%20roll&media=podcast&entity=podcast&limit=3&country=FR"));
        // Searching never opens anything.
        QVERIFY(launcher.urls().isEmpty());
    }

    // With a single podcast found, the tool goes straight to a /lookup of its collectionId instead
    // of listing it.
    void oneResultGoesToItsEpisodes()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_PODCASTS_URL");
        server.on(QStringLiteral("GET"), QStringLiteral("/search"),
                  results({podcast("Les Pieds sur terre", "France Culture", 1425487)}));
        server.on(QStringLiteral("GET"), QStringLiteral("/lookup"),
                  results({podcast("Les Pieds sur terre", "France Culture", 1425487),
                           episode("Voisins", 1680000, "Une rue, des voisins.")}));
        RecordingLauncher launcher;

        // 1680000 ms is 28 min; the summary gets "..." appended even when it is short.
        QCOMPARE(answer(R"({"query":"pieds sur terre","limit":5})", launcher),
                 QStringLiteral("Podcast: Les Pieds sur terre\n"
                                "1. Voisins (28 min, 2024-05-01) — Une rue, des voisins.... "
                                "(open_url: https://podcasts.example/e/Voisins)"));
        // The search comes first, so the lookup is the request at index 1.
        QCOMPARE(server.requestCount(), 2);
        QCOMPARE(server.requests().at(1).path,
                 QStringLiteral("/lookup?id=1425487&media=podcast&entity=podcastEpisode&limit=5&country=FR&sort=recent"));
    }

    void episodes_data()
    {
        QTest::addColumn<Response>("lookup");
        QTest::addColumn<QString>("answer");
        // "é" written as a letter and its accent: one character, two code units.
        const QString accented = QString::fromUtf16(u"e\u0301");
        // 79 'a', then the two-unit accented letter, then "bcdef": 85 characters as read, 86 code
        // units.
        const QString longSummary = QString(79, u'a') + accented + QStringLiteral("bcdef");
        QJsonObject fallback = episode("Sans résumé court", 3599999, QString());
        fallback.remove(QStringLiteral("shortDescription"));
        fallback.insert(QStringLiteral("description"), QStringLiteral("Le long texte."));
        QJsonObject bare{{QStringLiteral("wrapperType"), QStringLiteral("podcastEpisode")}};
        // The podcast row is skipped and numbering starts at the first episode. 60000 ms gives 1
        // min and 3599999 ms gives 59, so partial minutes are dropped. The long summary is cut
        // after 80 characters, keeping both units of the accented letter, then "..." is added. The
        // third row falls back to description, and the bare row gives "?", 0 min and an empty
        // date, summary and URL.
        QTest::newRow("episodes after the podcast itself")
            << results({podcast("P", "A", 1), episode("Un", 60000, "Court."), episode("Deux", 0, longSummary),
                        fallback, bare})
            << "1. Un (1 min, 2024-05-01) — Court.... (open_url: https://podcasts.example/e/Un)\n"
               "2. Deux (0 min, 2024-05-01) — " + QString(79, u'a') + accented + "... (open_url: https://podcasts.example/e/Deux)\n"
               "3. Sans résumé court (59 min, 2024-05-01) — Le long texte.... "
               "(open_url: https://podcasts.example/e/Sans résumé court)\n"
               "4. ? (0 min, ) — ... (open_url: )";
        // A lookup holding only the podcast row yields no episodes.
        QTest::newRow("only the podcast") << results({podcast("P", "A", 1)}) << "Aucun episode trouve";
        QTest::newRow("no results") << Response::json(QJsonObject{}) << "Aucun episode trouve";
        // A non-JSON 503 is an error, while an empty JSON object above is just no episodes.
        QTest::newRow("not JSON") << Response::reply(503, "Service Unavailable") << "Erreur de chargement des episodes";
        QTest::newRow("dropped") << Response::drop() << "Erreur de chargement des episodes";
    }

    void episodes()
    {
        QFETCH(Response, lookup);
        QFETCH(QString, answer);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_PODCASTS_URL");
        server.on(QStringLiteral("GET"), QStringLiteral("/lookup"), lookup);
        RecordingLauncher launcher;

        // podcast_id is used over query, and its "#", "&" and "=" are percent-encoded into the
        // single id value.
        QCOMPARE(this->answer("{\"podcast_id\":\"42#1&x=2\",\"query\":\"ignored\"}", launcher), answer);
        // The identifier cannot add parameters either; the limit defaults to 10.
        QCOMPARE(server.requests().constFirst().path,
                 QStringLiteral("/lookup?id=42%231%26x%3D2&media=podcast&entity=podcastEpisode&limit=10&country=FR&sort=recent"));
    }

    void arguments_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("opened");
        QTest::newRow("nothing") << QByteArray("{}") << "Donne-moi le nom du podcast" << "";
        // A numeric podcast_id is not taken; only a string id leads to a lookup.
        QTest::newRow("podcast_id as a number") << QByteArray(R"({"podcast_id":1425487})")
                                                << "Donne-moi le nom du podcast" << "";
        // open_url is handled before podcast_id and query, and no request is sent.
        QTest::newRow("open_url first") << QByteArray("{\"open_url\":\"https://podcasts.example/e/1\",\"podcast_id\":\"1\",\"query\":\"x\"}")
                                        << "Episode ouvert dans Apple Podcasts" << "https://podcasts.example/e/1";
        QTest::newRow("empty open_url is absent") << QByteArray(R"({"open_url":""})") << "Donne-moi le nom du podcast"
                                                  << "";
        // Only https URLs with a host are opened; anything else answers "URL invalide" and
        // launches nothing.
        QTest::newRow("plain http") << QByteArray("{\"open_url\":\"http://podcasts.example/e/1\"}") << "URL invalide"
                                    << "";
        QTest::newRow("local file") << QByteArray("{\"open_url\":\"file:///home/user/.ssh/id_rsa\"}")
                                    << "URL invalide" << "";
        QTest::newRow("another scheme") << QByteArray("{\"open_url\":\"podcast://feed.example/rss\"}")
                                        << "URL invalide" << "";
        QTest::newRow("not a URL") << QByteArray("{\"open_url\":\"https://\"}") << "URL invalide" << "";
    }

    void arguments()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(QString, answer);
        QFETCH(QString, opened);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_PODCASTS_URL");
        RecordingLauncher launcher;

        QCOMPARE(this->answer(arguments.constData(), launcher), answer);
        // The launcher must hold exactly the expected URL, or nothing when opened is empty.
        QCOMPARE(launcher.urls(), opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
        // No case in this table reaches the server, even the one that carries a query.
        QCOMPARE(server.requestCount(), 0);
    }
};

TARNEL_TEST(TstPodcastTool)
#include "tst_podcasttool.moc"
