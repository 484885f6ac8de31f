/*
 * Exercises the shared HTTP layer that the service clients use. It covers sendHttp for raw
 * requests, JsonHttp for bearer requests with per-service status checks that throw, JsonRead for
 * tolerant field access, the renewal wrappers that retry once with a fresh token, and the backend
 * proxy probe. Most tests run against a FakeHttpServer and wait synchronously: QCoro::waitFor for
 * plain results, or awaitTask, which captures a thrown error in a TaskOutcome. The status checks
 * are also called directly on hand-built answers.
 */
#include "AwaitTask.h"
#include "IntegrationsFixture.h"
#include "integrations/common/JsonHttp.h"
#include "integrations/common/JsonRead.h"
#include "integrations/oauth/RefreshRetry.h"
#include "integrations/common/ServiceAnswer.h"
#include "integrations/common/ServiceErrors.h"
#include "dictation/SystemError.h"
#include "TestRegistry.h"
#include "integrations/oauth/TokenFunctionClient.h"

#include <QTest>

using Response = FakeHttpServer::Response;
using namespace std::chrono_literals;

namespace {

// Builds an answer without any network, so a status check can be called on it directly. The
// retry-after header, in lower case, is added only when a value is given.
HttpAnswer answerWith(int status, const QByteArray &body = {}, const QByteArray &retryAfter = {})
{
    HttpAnswer answer;
    answer.status = status;
    answer.body = body;
    if (!retryAfter.isEmpty())
        answer.headers.append({"retry-after", retryAfter});
    return answer;
}

} // namespace

class TstServiceHttp : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_network;

private slots:
    // Body-carrying methods must send Content-Length: 7 for the seven bytes of {"a":1}, and 0
    // without a body. GET and DELETE are left unchecked.
    void methods_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("withBody");
        QTest::addColumn<QByteArray>("contentLength"); // empty: not checked

        QTest::newRow("GET") << QByteArray("GET") << false << QByteArray();
        QTest::newRow("POST with body") << QByteArray("POST") << true << QByteArray("7");
        QTest::newRow("POST without body") << QByteArray("POST") << false << QByteArray("0");
        QTest::newRow("PUT with body") << QByteArray("PUT") << true << QByteArray("7");
        QTest::newRow("PUT without body") << QByteArray("PUT") << false << QByteArray("0");
        QTest::newRow("PATCH with body") << QByteArray("PATCH") << true << QByteArray("7");
        QTest::newRow("DELETE") << QByteArray("DELETE") << false << QByteArray();
    }

    void methods()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, withBody);
        QFETCH(QByteArray, contentLength);
        FakeHttpServer server;
        server.on(QString::fromLatin1(method), "/v1/thing", Response::json(QJsonObject{{"ok", true}}));
        // The optional body decides whether bearerRequest serialises JSON and sets Content-Type.
        const std::optional<QJsonObject> body = withBody ? std::optional(QJsonObject{{"a", 1}}) : std::nullopt;

        // checkSpotify accepts the 200 answer, so send returns it unchanged and bodyObject parses
        // its JSON.
        const TaskOutcome<HttpAnswer> outcome = awaitTask(JsonHttp::send(
            m_network, JsonHttp::bearerRequest(method, server.url("/v1/thing"), QStringLiteral("tok"), body, 5s),
            JsonHttp::checkSpotify));
        QVERIFY(!outcome.error);
        QCOMPARE(JsonHttp::bodyObject(*outcome.value), (QJsonObject{{"ok", true}}));

        const FakeHttpServer::Request request = server.lastRequest();
        QCOMPARE(request.method, QString::fromLatin1(method));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(request.hasHeader("Content-Type"), withBody);
        // The body is serialised compactly, so the server sees no spaces.
        QCOMPARE(request.body, withBody ? QByteArray(R"({"a":1})") : QByteArray());
        if (!contentLength.isEmpty())
            QCOMPARE(request.header("Content-Length"), contentLength);
    }

    // A time-out and a dropped connection both count as transport failures with status 0, and only
    // the time-out sets timedOut.
    void transportFailures()
    {
        FakeHttpServer server;
        server.on("GET", "/slow", Response::neverAnswer());
        server.on("GET", "/gone", Response::drop());
        HttpRequest slow;
        slow.url = server.url("/slow");
        // The short limit means the never-answering route costs only 100 ms.
        slow.timeout = 100ms;
        const HttpAnswer late = QCoro::waitFor(sendHttp(m_network, slow));
        QVERIFY(late.failedInTransport());
        QVERIFY(late.timedOut);
        QCOMPARE(late.status, 0);

        HttpRequest gone;
        gone.url = server.url("/gone");
        const HttpAnswer dropped = QCoro::waitFor(sendHttp(m_network, gone));
        QVERIFY(dropped.failedInTransport());
        QVERIFY(!dropped.timedOut);

        // Thrown as the system's failure, the time-out in words of our own.
        const TaskOutcome<HttpAnswer> thrown = awaitTask(JsonHttp::send(m_network, slow, JsonHttp::checkGoogle));
        // errorAs yields nothing when the thrown type differs, so the QVERIFY below also checks
        // that a SystemError was thrown.
        const auto error = thrown.errorAs<SystemError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), SystemError::Kind::Network);
        QCOMPARE(error->description(), L(QStringLiteral("request_timed_out")));
    }

    // A token goes along a redirect on the same origin only.
    void redirects()
    {
        // Two servers on different ports give two origins, so the redirect from /away crosses
        // origins.
        FakeHttpServer server;
        FakeHttpServer elsewhere;
        server.on("GET", "/old", Response::reply(302).withHeader("Location", server.url("/new").toEncoded()));
        server.on("GET", "/new", Response::reply(200, "here"));
        server.on("GET", "/away", Response::reply(307).withHeader("Location", elsewhere.url("/steal").toEncoded()));
        elsewhere.on("GET", "/steal", Response::reply(200, "stolen"));

        const HttpAnswer followed = QCoro::waitFor(
            sendHttp(m_network,
                     JsonHttp::bearerRequest("GET", server.url("/old"), QStringLiteral("tok"), std::nullopt, 5s)));
        QCOMPARE(followed.status, 200);
        QCOMPARE(followed.body, QByteArray("here"));
        // The last request the server saw is /new, which shows the header survived the same-origin
        // hop.
        QCOMPARE(server.lastRequest().header("Authorization"), QByteArray("Bearer tok"));

        const HttpAnswer refused = QCoro::waitFor(
            sendHttp(m_network,
                     JsonHttp::bearerRequest("GET", server.url("/away"), QStringLiteral("tok"), std::nullopt, 5s)));
        // Whatever the cross-origin hop ends in, the other server must receive no request at all.
        QVERIFY(refused.body != QByteArray("stolen"));
        QCOMPARE(elsewhere.requestCount(), 0);
    }

    // A stored secret with a line break in it must not add headers.
    void headerWithLineBreakIsNotSent()
    {
        FakeHttpServer server;
        server.on("GET", "/x", Response::reply(200));
        // The request fails locally as a transport failure instead of reaching the server.
        const HttpAnswer answer = QCoro::waitFor(sendHttp(m_network, JsonHttp::bearerRequest(
            "GET", server.url("/x"), QStringLiteral("tok\r\nX-Injected: 1"), std::nullopt, 5s)));
        QVERIFY(answer.failedInTransport());
        // processEvents gives any connection the client may have opened a chance to arrive before
        // the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(server.requestCount(), 0);
    }

    // Per service, 2xx succeeds, status 0 is an invalid response, and 401 means an expired or
    // invalid token. 429 is a rate limit, with the Retry-After seconds appended when present,
    // except in the Google check, which reports 429 as a generic error. Other statuses include the
    // body text. Notion's 299 and Spotify's 300 show that the success range ends at 299.
    void statusChecks_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<QString>("error"); // null: success

        // Null values mark no header and no error, since QString() and an empty error text compare
        // differently.
        const QByteArray none;
        const QString ok;
        QTest::newRow("notion 200") << QStringLiteral("notion") << 200 << none << ok;
        QTest::newRow("notion 299") << QStringLiteral("notion") << 299 << none << ok;
        QTest::newRow("notion 0") << QStringLiteral("notion") << 0 << none << QStringLiteral("Invalid response");
        QTest::newRow("notion 401") << QStringLiteral("notion") << 401 << none
                                    << QStringLiteral("Token Notion invalide ou permissions insuffisantes sur cette page");
        QTest::newRow("notion 429") << QStringLiteral("notion") << 429 << none << QStringLiteral("Rate limited");
        QTest::newRow("notion 429 retry") << QStringLiteral("notion") << 429 << QByteArray("7") << QStringLiteral("Rate limited (7s)");
        QTest::newRow("notion 404") << QStringLiteral("notion") << 404 << none << QStringLiteral("Notion 404: body");
        QTest::newRow("spotify 204") << QStringLiteral("spotify") << 204 << none << ok;
        QTest::newRow("spotify 0") << QStringLiteral("spotify") << 0 << none << QStringLiteral("Reponse invalide");
        QTest::newRow("spotify 401") << QStringLiteral("spotify") << 401 << none << QStringLiteral("Token Spotify expire.");
        QTest::newRow("spotify 429") << QStringLiteral("spotify") << 429 << none << QStringLiteral("Spotify rate limit.");
        QTest::newRow("spotify 429 retry") << QStringLiteral("spotify") << 429 << QByteArray("3") << QStringLiteral("Spotify rate limit. Retry: 3s");
        QTest::newRow("spotify 300") << QStringLiteral("spotify") << 300 << none << QStringLiteral("Spotify erreur 300: body");
        QTest::newRow("google 204") << QStringLiteral("google") << 204 << none << ok;
        QTest::newRow("google 0") << QStringLiteral("google") << 0 << none << QStringLiteral("Reponse invalide");
        QTest::newRow("google 401") << QStringLiteral("google") << 401 << none << QStringLiteral("Token Google expire.");
        QTest::newRow("google 429 is no special case") << QStringLiteral("google") << 429 << QByteArray("3") << QStringLiteral("Google erreur 429: body");
    }

    void statusChecks()
    {
        QFETCH(QString, service);
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(QString, error);
        // Any name other than notion or spotify selects the Google check.
        const JsonHttp::StatusCheck check = service == QLatin1String("notion")    ? JsonHttp::checkNotion
                                            : service == QLatin1String("spotify") ? JsonHttp::checkSpotify
                                                                                  : JsonHttp::checkGoogle;
        QString thrown;
        // A check signals failure only by throwing, so thrown stays null when it returns.
        try {
            check(answerWith(status, "body", retryAfter));
        } catch (const TarnelError &e) {
            thrown = e.description();
        }
        QCOMPARE(thrown, error);
    }

    // 199 a's plus a two-unit emoji plus 299 b's make 500 UTF-16 units. A plain cut at 200 would
    // fall inside the emoji's surrogate pair at units 199 and 200, so Spotify keeps the pair whole
    // and gives 201 units. Google's body with no pair is cut to exactly 200, and Notion's short
    // body is shown as it is.
    void errorBodiesAreCut()
    {
        // 500 characters; the cut never splits an emoji.
        const QString body = QString(199, QLatin1Char('a')) + QStringLiteral("😀") + QString(299, QLatin1Char('b'));
        QCOMPARE(SpotifyError::apiError(400, body).description(),
                 QStringLiteral("Spotify erreur 400: ") + QString(199, QLatin1Char('a')) + QStringLiteral("😀"));
        QCOMPARE(GoogleError::apiError(400, QString(500, QLatin1Char('g'))).description(),
                 QStringLiteral("Google erreur 400: ") + QString(200, QLatin1Char('g')));
        QCOMPARE(NotionError::apiError(502, QStringLiteral("short")).description(), QStringLiteral("Notion 502: short"));
        // The two bytes are not valid UTF-8, so utf8Text returns an empty string instead of
        // replacement characters.
        QCOMPARE(ServiceAnswer::utf8Text(QByteArray("\xc3\x28")), QString());
    }

    // The readers never throw: a missing key, a wrong type or a value that does not fit returns
    // the given default. integer accepts 5.0 but refuses 5.5, 1e300, booleans and strings, and
    // boolean refuses 5. object and objects give empty for a list, a mixed list or a non-array,
    // while array keeps mixed items.
    void jsonRead()
    {
        const QJsonObject object = QJsonDocument::fromJson(R"({
            "text": "  padded ", "empty": "", "int": 5, "intFloat": 5.0, "fraction": 5.5, "huge": 1e300,
            "negative": -3, "flag": true, "number": 2.5, "null": null, "object": {"a": 1},
            "list": [{"a": 1}, {"b": 2}], "mixed": [{"a": 1}, 2]})").object();
        using namespace JsonRead;
        QCOMPARE(text(object, "text"), QStringLiteral("  padded "));
        // optionalText gives an empty string for "" but no value at all for null.
        QCOMPARE(optionalText(object, "empty"), QString());
        QCOMPARE(text(object, "int", "d"), QStringLiteral("d"));
        // Key lookup is case-sensitive.
        QCOMPARE(text(object, "Text", "d"), QStringLiteral("d")); // exact key
        QVERIFY(!optionalText(object, "null"));
        QCOMPARE(integer(object, "int", 0), 5);
        QCOMPARE(integer(object, "intFloat", 0), 5);
        QCOMPARE(integer(object, "negative", 0), -3);
        QCOMPARE(integer(object, "fraction", 9), 9);
        QCOMPARE(integer(object, "huge", 9), 9);
        QCOMPARE(integer(object, "flag", 9), 9);
        QCOMPARE(integer(object, "text", 9), 9);
        QCOMPARE(number(object, "number", 0), 2.5);
        QCOMPARE(number(object, "flag", 1), 1.0);
        QCOMPARE(boolean(object, "flag", false), true);
        QCOMPARE(boolean(object, "int", false), false);
        QCOMPARE(JsonRead::object(object, "object"), (QJsonObject{{"a", 1}}));
        QVERIFY(JsonRead::object(object, "list").isEmpty());
        QCOMPARE(objects(object, "list").size(), 2);
        QVERIFY(objects(object, "mixed").isEmpty());
        QVERIFY(objects(object, "object").isEmpty());
        QCOMPARE(array(object, "mixed").size(), 2);
    }

    // One renewal, one repeat, for each service, against the real token
    // function and a service that answers with the scripted statuses.
    void refreshAndRetry_data()
    {
        // apiStatuses are served to /api in order, one per request. renewalStatus decides the
        // token endpoint's answer. apiCalls and renewals count the requests that reached each
        // route.
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("accessToken");
        QTest::addColumn<QList<int>>("apiStatuses");
        QTest::addColumn<int>("renewalStatus");
        QTest::addColumn<QString>("outcome"); // the call's text, or the escaping error's
        QTest::addColumn<int>("apiCalls");
        QTest::addColumn<int>("renewals");

        // These are the texts that escape the wrapper. A failed renewal surfaces the token
        // endpoint's error rather than the first 401.
        const QMap<QString, QString> expired{
            {"notion", "Token Notion invalide ou permissions insuffisantes sur cette page"},
            {"spotify", "Token Spotify expire."},
            {"google", "Token Google expire."}};
        const QMap<QString, QString> renewalFailed{{"notion", "Echange token echoue: HTTP 500: down"},
                                                   {"spotify", "Spotify erreur 500: down"},
                                                   {"google", "Google erreur 500: down"}};
        const QMap<QString, QString> apiFailed{
            {"notion", "Notion 500: boom"}, {"spotify", "Spotify erreur 500: boom"}, {"google", "Google erreur 500: boom"}};
        for (const QString &service : {QStringLiteral("notion"), QStringLiteral("spotify"), QStringLiteral("google")}) {
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(service + QLatin1String(": ") + QLatin1String(name))) << service;
            };
            // One 401 triggers exactly one renewal and one repeat, and a second 401 is thrown
            // without a further renewal. A non-401 error is thrown at once.
            row("success at once") << QStringLiteral("at-old") << QList<int>{200} << 200 << QStringLiteral("ok") << 1 << 0;
            row("401 then 200") << QStringLiteral("at-old") << QList<int>{401, 200} << 200 << QStringLiteral("ok") << 2 << 1;
            row("401 then 401") << QStringLiteral("at-old") << QList<int>{401, 401} << 200 << expired[service] << 2 << 1;
            // When the renewal fails, the call is not repeated, so /api saw a single request.
            row("renewal failing") << QStringLiteral("at-old") << QList<int>{401, 200} << 500 << renewalFailed[service] << 1 << 1;
            row("other error not renewed") << QStringLiteral("at-old") << QList<int>{500, 200} << 200 << apiFailed[service] << 1 << 0;
        }
        // Access tokens shaped like these two are never renewed: the 401 is thrown with no token
        // request and no repeat.
        QTest::newRow("notion: internal token") << QStringLiteral("notion") << QStringLiteral("ntn_abc") << QList<int>{401, 200} << 200
                                                << expired["notion"] << 1 << 0;
        QTest::newRow("notion: older internal token") << QStringLiteral("notion") << QStringLiteral("secret_abc") << QList<int>{401, 200} << 200
                                                      << expired["notion"] << 1 << 0;
    }

    void refreshAndRetry()
    {
        QFETCH(QString, service);
        QFETCH(QString, accessToken);
        QFETCH(QList<int>, apiStatuses);
        QFETCH(int, renewalStatus);
        QFETCH(QString, outcome);
        QFETCH(int, apiCalls);
        QFETCH(int, renewals);

        // The fixture supplies the stored secrets, the fake server, a keychain over those secrets
        // and the network manager the call uses.
        ConnectionFixture fixture(service);
        fixture.secrets->items.insert(fixture.accessAccount(), accessToken.toUtf8());
        fixture.secrets->items.insert(fixture.refreshAccount(), "rt");
        // Several routes registered on one path are answered in registration order, one per
        // request.
        for (int status : apiStatuses)
            fixture.server.on("GET", "/api", Response::reply(status, status == 200 ? "ok" : "boom"));
        fixture.server.on("POST", fixture.tokenPath(),
                          renewalStatus == 200 ? Response::json(QJsonObject{{"access_token", "at-new"}})
                                               : Response::reply(renewalStatus, "down"));
        // make() is called after the script is set and returns the connection that the renewal
        // wrapper refreshes.
        OAuthState &connection = fixture.make();

        const JsonHttp::StatusCheck check = service == QLatin1String("notion")    ? JsonHttp::checkNotion
                                            : service == QLatin1String("spotify") ? JsonHttp::checkSpotify
                                                                                  : JsonHttp::checkGoogle;
        const QString account = fixture.accessAccount();
        const QUrl api = fixture.server.url("/api");
        KeychainHelper *keychain = &fixture.keychain;
        QNetworkAccessManager *network = &fixture.network;
        // The lambda captures values, plus pointers to the keychain and network that the fixture
        // outlives. The wrapper may invoke it twice, and rereading the keychain is what lets the
        // repeat carry the renewed token.
        std::function<QCoro::Task<QString>()> call = [keychain, account, api, check, network]() -> QCoro::Task<QString> {
            // Read afresh each time, as the clients do.
            const QString token = keychain->read(account).value_or(QString());
            const HttpAnswer answer = co_await JsonHttp::send(
                *network, JsonHttp::bearerRequest("GET", api, token, std::nullopt, 5s), check);
            co_return QString::fromUtf8(answer.body);
        };

        TaskOutcome<QString> result;
        if (service == QLatin1String("notion"))
            result = awaitTask(withNotionRenewal<QString>(call, static_cast<NotionOAuth &>(connection)));
        else if (service == QLatin1String("spotify"))
            result = awaitTask(withSpotifyRenewal<QString>(call, static_cast<SpotifyOAuth &>(connection)));
        else
            result = awaitTask(withGoogleRenewal<QString>(call, static_cast<GoogleOAuth &>(connection)));

        // thrownText turns an escaping error into its description, so one comparison covers both
        // success and failure rows.
        QCOMPARE(result.error ? thrownText(result.error) : result.value.value_or(QString()), outcome);
        QList<QByteArray> sentTokens;
        for (const FakeHttpServer::Request &request : fixture.server.requests()) {
            if (request.pathOnly() == QLatin1String("/api"))
                sentTokens << request.header("Authorization");
        }
        QCOMPARE(sentTokens.size(), apiCalls);
        QCOMPARE(fixture.tokenRequests().size(), renewals);
        // When the call is repeated, the second request must carry at-new from the token endpoint.
        if (apiCalls == 2)
            QCOMPARE(sentTokens.last(), QByteArray("Bearer at-new"));
    }

    // Any HTTP answer below 500 means the proxy is reachable, even 401 or 499. A 5xx, a dropped
    // connection or silence within 200 ms means it is not.
    void agentProxyProbe_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("200") << Response::reply(200) << true;
        QTest::newRow("401") << Response::reply(401) << true;
        QTest::newRow("499") << Response::reply(499) << true;
        QTest::newRow("500") << Response::reply(500) << false;
        QTest::newRow("503") << Response::reply(503) << false;
        QTest::newRow("dropped") << Response::drop() << false;
        QTest::newRow("no answer in time") << Response::neverAnswer() << false;
    }

    void agentProxyProbe()
    {
        QFETCH(Response, answer);
        QFETCH(bool, reachable);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_BACKEND_URL");
        server.on("POST", "/functions/v1/agent-proxy", answer);
        // The probe posts an empty JSON object with no Authorization header.
        QCOMPARE(QCoro::waitFor(TokenFunctionClient::agentProxyReachable(m_network, 200ms)), reachable);
        const FakeHttpServer::Request request = server.requests().first();
        QCOMPARE(request.body, QByteArray("{}"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!request.hasHeader("Authorization"));
    }
};

TARNEL_TEST(TstServiceHttp)
#include "tst_servicehttp.moc"
