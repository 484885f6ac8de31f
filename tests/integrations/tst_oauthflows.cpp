/*
 * Runs whole OAuth flows for Notion, Spotify and Google through ConnectionFixture. It supplies a
 * fake browser that records opened pages, a fake HTTP server for the token and user-info
 * endpoints, an in-memory secret store, a keychain and a count of tool rebuilds. A typical test
 * scripts the server, builds the connection with make(), calls start() to open the consent page,
 * answers with a callback carrying that page's state, and waits with waitUntilSettled(). It then
 * checks the state flags, the stored secrets and the recorded requests. The slots cover the
 * consent URL, state matching, one exchange per start, the authorisation window, failing
 * exchanges, a refusing keyring, delayed keyring answers, renewal and disconnection.
 */
#include "AwaitTask.h"
#include "IntegrationsFixture.h"
#include "integrations/common/ServiceErrors.h"
#include "ScopedEnvironment.h"
#include "TestRegistry.h"

#include <QScopeGuard>
#include <QTest>

using Response = FakeHttpServer::Response;

namespace {

// The error set when a callback with the right state holds no usable code; it matches the callback
// tests.
const QString kMissing = QStringLiteral("Code d'autorisation manquant");
// Every per-service loop and data set covers the three services in this order.
const QStringList kServices = {QStringLiteral("notion"), QStringLiteral("spotify"), QStringLiteral("google")};

// Builds a token answer. refresh_token is added only for a non-null argument, so tokens("at") has
// none; the refresh rows rely on this to check that "rt-old" is kept.
QJsonObject tokens(const QString &access, const QString &refresh = QString())
{
    QJsonObject answer{{QStringLiteral("access_token"), access}, {QStringLiteral("token_type"), QStringLiteral("bearer")}};
    if (!refresh.isNull())
        answer.insert(QStringLiteral("refresh_token"), refresh);
    return answer;
}

} // namespace

class TstOAuthFlows : public QObject
{
    Q_OBJECT

private slots:
    // The consent page: the service's address, its query items in order,
    // and a fresh unguessable state per start.
    void startOpensConsentPage_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("itemNames");
        QTest::addColumn<QString>("scope");

        // The query item names are compared in exact order. Notion sends an owner item and no
        // scope; Google alone adds access_type and prompt.
        QTest::newRow("notion") << QStringLiteral("notion") << QStringLiteral("https://api.notion.com/v1/oauth/authorize")
                                << QStringList{"client_id", "response_type", "redirect_uri", "owner", "state"} << QString();
        QTest::newRow("spotify") << QStringLiteral("spotify") << QStringLiteral("https://accounts.spotify.com/authorize")
                                 << QStringList{"client_id", "response_type", "redirect_uri", "scope", "state"}
                                 << SpotifyOAuth::scopes();
        QTest::newRow("google") << QStringLiteral("google") << QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")
                                << QStringList{"client_id", "redirect_uri", "response_type", "scope", "access_type",
                                               "prompt", "state"}
                                << GoogleOAuth::scopes();
    }

    void startOpensConsentPage()
    {
        QFETCH(QString, service);
        QFETCH(QString, address);
        QFETCH(QStringList, itemNames);
        QFETCH(QString, scope);
        // The consent pages at their own addresses, whatever the suite set.
        const ScopedEnvironment notion("TARNEL_NOTION_URL", std::nullopt);
        const ScopedEnvironment spotify("TARNEL_SPOTIFY_ACCOUNTS_URL", std::nullopt);
        const ScopedEnvironment google("TARNEL_GOOGLE_ACCOUNTS_URL", std::nullopt);
        ConnectionFixture fixture(service);
        OAuthState &connection = fixture.make();
        fixture.start();

        QVERIFY(connection.isAuthorizing());
        QVERIFY(connection.error().isNull());
        QCOMPARE(fixture.browser.opened.size(), 1);
        const QUrl opened = fixture.browser.opened.first();
        // Removing the query leaves scheme, host and path, which must equal the service's consent
        // address.
        QCOMPARE(opened.adjusted(QUrl::RemoveQuery).toString(), address);
        const QUrlQuery query(opened);
        QStringList names;
        for (const auto &item : query.queryItems())
            names << item.first;
        QCOMPARE(names, itemNames);
        // FullyDecoded compares the decoded values, so the encoding of the redirect address does
        // not matter here.
        QCOMPARE(query.queryItemValue("client_id", QUrl::FullyDecoded), QStringLiteral("client-") + service);
        QCOMPARE(query.queryItemValue("redirect_uri", QUrl::FullyDecoded),
                 QStringLiteral("https://tarnel.app/") + service + QStringLiteral("/callback"));
        QCOMPARE(query.queryItemValue("response_type"), QStringLiteral("code"));
        if (!scope.isNull()) {
            QCOMPARE(query.queryItemValue("scope", QUrl::FullyDecoded), scope);
            // The encoded URL contains "user-" only for Spotify, which ties the scope text to the
            // service it belongs to.
            QVERIFY(opened.toEncoded().contains("user-") == (service == QLatin1String("spotify")));
            QVERIFY(!opened.toEncoded().contains("+")); // spaces go as %20
        }
        if (service == QLatin1String("google")) {
            QCOMPARE(query.queryItemValue("access_type"), QStringLiteral("offline"));
            QCOMPARE(query.queryItemValue("prompt"), QStringLiteral("consent"));
            QVERIFY(scope.startsWith(QLatin1String("https://www.googleapis.com/auth/calendar.readonly ")));
            // Google's scope list has 8 space-separated entries, starting with read-only calendar
            // access.
            QCOMPARE(scope.split(QLatin1Char(' ')).size(), 8);
        }
        if (service == QLatin1String("notion"))
            QCOMPARE(query.queryItemValue("owner"), QStringLiteral("user"));

        // Each start must produce a new state of at least 40 characters, so a callback from an
        // older page cannot match the current one.
        const QString firstState = fixture.browser.lastState();
        QVERIFY(firstState.size() >= 40);
        fixture.start();
        QCOMPARE(fixture.browser.opened.size(), 2);
        QVERIFY(fixture.browser.lastState() != firstState);
    }

    void startWithoutClientId_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("error");
        QTest::newRow("notion") << QStringLiteral("notion") << QStringLiteral("Notion OAuth non configure.");
        QTest::newRow("spotify") << QStringLiteral("spotify") << QStringLiteral("Spotify non configure.");
        QTest::newRow("google") << QStringLiteral("google") << QStringLiteral("Google non configure.");
    }

    // Without a client id, start() sets the service's "not configured" error, leaves authorising
    // false and opens no page.
    void startWithoutClientId()
    {
        QFETCH(QString, service);
        QFETCH(QString, error);
        ConnectionFixture fixture(service);
        OAuthSettings settings = fixture.settings();
        settings.clientId.clear();
        OAuthState &connection = fixture.make(settings);
        fixture.start();
        QCOMPARE(connection.error(), error);
        QVERIFY(!connection.isAuthorizing());
        QVERIFY(fixture.browser.opened.isEmpty());
        // And no callback is taken afterwards.
        fixture.answerConsent(QStringLiteral("code=abc"));
        QCoreApplication::processEvents();
        QCOMPARE(fixture.tokenRequests().size(), 0);
    }

    // What each callback leads to. "{state}" stands for the state of the
    // consent page this run opened.
    void callbacks_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("exchangedCode"); // null: nothing exchanged
        QTest::addColumn<QString>("error"); // null: none
        // started says whether start() ran before the callback. stillAuthorizing is the expected
        // flag afterwards. A missing or wrong state while authorising is ignored without error and
        // keeps the flow open. A matching state without a usable code ends the flow with the
        // missing-code error.
        QTest::addColumn<bool>("stillAuthorizing");

        const QString none;
        for (const QString &service : kServices) {
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(service + QLatin1String(": ") + QLatin1String(name))) << service;
            };
            row("right state") << true << QStringLiteral("code=abc&state={state}") << QStringLiteral("abc") << none << false;
            row("state first") << true << QStringLiteral("state={state}&code=abc") << QStringLiteral("abc") << none << false;
            // Without the state, nothing ties the code to the page opened
            // here: it could be another account's.
            row("no state while authorising") << true << QStringLiteral("code=abc") << none << none << true;
            row("no state, error only") << true << QStringLiteral("error=access_denied") << none << none << true;
            row("wrong state") << true << QStringLiteral("code=abc&state=forged") << none << none << true;
            row("state without value") << true << QStringLiteral("code=abc&state") << none << none << true;
            // The first state item is the one compared, so a second, different one does not spoil
            // the match.
            row("second state item ignored") << true << QStringLiteral("state={state}&state=x&code=abc") << QStringLiteral("abc") << none << false;
            // Without a pending authorisation, any callback is ignored and sets no error.
            row("not authorising") << false << QStringLiteral("code=abc") << none << none << false;
            row("not authorising, with a state") << false << QStringLiteral("code=abc&state=x") << none << none << false;
            row("two code items") << true << QStringLiteral("code=one&code=two&state={state}") << QStringLiteral("one") << none << false;
            row("percent-encoded code") << true << QStringLiteral("code=a%2Fb%3D%20c&state={state}") << QStringLiteral("a/b= c") << none << false;
            row("plus is kept") << true << QStringLiteral("code=a+b&state={state}") << QStringLiteral("a+b") << none << false;
            row("empty code is a code") << true << QStringLiteral("code=&state={state}") << QStringLiteral("") << none << false;
            // No query at all means no state, so it is ignored like any other stateless callback.
            row("no query") << true << QStringLiteral("") << none << none << true;
            row("state only") << true << QStringLiteral("state={state}") << none << kMissing << false;
            row("error only") << true << QStringLiteral("error=access_denied&state={state}") << none << kMissing << false;
            row("code without value") << true << QStringLiteral("code&state={state}") << none << kMissing << false;
            row("first code item has no value") << true << QStringLiteral("code&code=abc&state={state}") << none << kMissing << false;
        }
        // Notion reports a refusal that comes along with a code; the others
        // do not read the error item.
        QTest::newRow("notion: code and error") << QStringLiteral("notion") << true
            << QStringLiteral("code=abc&error=access_denied&state={state}") << QString() << QStringLiteral("Notion: access_denied") << false;
        QTest::newRow("notion: error before code") << QStringLiteral("notion") << true
            << QStringLiteral("error=x%20y&code=abc&state={state}") << QString() << QStringLiteral("Notion: x y") << false;
        QTest::newRow("spotify: code and error") << QStringLiteral("spotify") << true
            << QStringLiteral("code=abc&error=access_denied&state={state}") << QStringLiteral("abc") << QString() << false;
        QTest::newRow("google: code and error") << QStringLiteral("google") << true
            << QStringLiteral("code=abc&error=access_denied&state={state}") << QStringLiteral("abc") << QString() << false;
    }

    void callbacks()
    {
        QFETCH(QString, service);
        QFETCH(bool, started);
        QFETCH(QString, query);
        QFETCH(QString, exchangedCode);
        QFETCH(QString, error);
        QFETCH(bool, stillAuthorizing);

        ConnectionFixture fixture(service);
        fixture.server.on("POST", fixture.tokenPath(),
                          Response::json(tokens(QStringLiteral("at-1"), QStringLiteral("rt-1"))));
        fixture.server.on("GET", "/oauth2/v2/userinfo", Response::json(QJsonObject{{"email", "ada@example.org"}}));
        OAuthState &connection = fixture.make();
        if (started)
            fixture.start();
        QString url = QStringLiteral("tarnel://") + service;
        if (!query.isEmpty())
            url += QLatin1Char('?') + QString(query).replace(QStringLiteral("{state}"), fixture.browser.lastState());

        // Routes the URL to the connection built by make(), as the system would.
        fixture.handle(QUrl(url));

        if (exchangedCode.isNull()) {
            // Processing events lets any queued exchange run, so the zero count proves none was
            // started.
            QCoreApplication::processEvents();
            QCOMPARE(fixture.tokenRequests().size(), 0);
            QCOMPARE(connection.error(), error);
            QCOMPARE(connection.isAuthorizing(), stillAuthorizing);
            QVERIFY(!connection.isConnected());
            QCOMPARE(fixture.toolRebuilds, 0);
            if (started && stillAuthorizing) {
                // Ignored, it took nothing away: the page's own callback
                // is still the one exchanged.
                fixture.answerConsent(QStringLiteral("code=own"));
                QVERIFY(fixture.waitUntilSettled());
                QCOMPARE(fixture.tokenRequests().size(), 1);
                QCOMPARE(fixture.tokenRequests().first().json().object().value("code").toString(), QStringLiteral("own"));
                QVERIFY(connection.isConnected());
            }
            return;
        }
        QVERIFY(fixture.waitUntilSettled());
        QCOMPARE(fixture.tokenRequests().size(), 1);
        const FakeHttpServer::Request request = fixture.tokenRequests().first();
        QCOMPARE(request.method, QStringLiteral("POST"));
        // The exchange is sent as JSON with grant_type, code and redirect_uri, and without an
        // Authorization header.
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!request.hasHeader("Authorization"));
        const QJsonObject expected{{"grant_type", "authorization_code"},
                                   {"code", exchangedCode},
                                   {"redirect_uri", fixture.settings().redirectUri}};
        QCOMPARE(request.json().object(), expected);

        QVERIFY(connection.isConnected());
        QVERIFY(!connection.isAuthorizing());
        QVERIFY(connection.error().isNull());
        // Both tokens land under the fixture's access and refresh accounts, and the tools are
        // rebuilt exactly once.
        QCOMPARE(fixture.secret(fixture.accessAccount()), QStringLiteral("at-1"));
        QCOMPARE(fixture.secret(fixture.refreshAccount()), QStringLiteral("rt-1"));
        QCOMPARE(fixture.toolRebuilds, 1);
        if (service == QLatin1String("google")) {
            // Google then looks up the account address with the new bearer token; that lookup is
            // the last request the server saw.
            QCOMPARE(qobject_cast<GoogleOAuth *>(&connection)->email(), QStringLiteral("ada@example.org"));
            const FakeHttpServer::Request lookup = fixture.server.lastRequest();
            QCOMPARE(lookup.pathOnly(), QStringLiteral("/oauth2/v2/userinfo"));
            QCOMPARE(lookup.header("Authorization"), QByteArray("Bearer at-1"));
        }

        // A later callback, even with a fresh code, changes nothing.
        fixture.answerConsent(QStringLiteral("code=later"));
        QCoreApplication::processEvents();
        QCOMPARE(fixture.tokenRequests().size(), 1);
        QCOMPARE(fixture.secret(fixture.accessAccount()), QStringLiteral("at-1"));
    }

    // One start, one code: a second callback while the first exchange runs
    // is not exchanged, and the authorisation is settled once.
    void oneExchangePerStart()
    {
        for (const QString &service : kServices) {
            ConnectionFixture fixture(service);
            // The held answer keeps the first exchange open, so the second callback arrives while
            // it is still running.
            fixture.server.on("POST", fixture.tokenPath(), Response::held());
            OAuthState &connection = fixture.make();
            fixture.start();
            const QString state = fixture.browser.lastState();
            fixture.handle(QUrl(QStringLiteral("tarnel://%1?code=first&state=%2").arg(service, state)));
            QVERIFY(fixture.server.waitForRequests(1));
            fixture.handle(QUrl(QStringLiteral("tarnel://%1?code=second&state=%2").arg(service, state)));
            QCoreApplication::processEvents();
            QVERIFY(connection.isAuthorizing());
            // release() answers the held request; only "first" was exchanged, and the flow settles
            // once.
            QVERIFY(fixture.server.release(Response::json(tokens(QStringLiteral("at")))));
            QVERIFY(fixture.waitUntilSettled());
            QCOMPARE(fixture.tokenRequests().size(), 1);
            QCOMPARE(fixture.tokenRequests().first().json().object().value("code").toString(), QStringLiteral("first"));
            QVERIFY(connection.isConnected());
        }
    }

    // An abandoned consent page ends the authorisation after the window,
    // and its callback is no longer taken.
    void authorisationRunsOut()
    {
        for (const QString &service : kServices) {
            ConnectionFixture fixture(service);
            OAuthSettings settings = fixture.settings();
            // A 20 ms window. The spy waits up to 5 s for the authorising flag to drop, and
            // running out sets no error.
            settings.authorizationWindow = std::chrono::milliseconds(20);
            OAuthState &connection = fixture.make(settings);
            fixture.start();
            QVERIFY(connection.isAuthorizing());
            QSignalSpy ended(&connection, &OAuthState::isAuthorizingChanged);
            QVERIFY(ended.wait(5000));
            QVERIFY(!connection.isAuthorizing());
            QVERIFY(connection.error().isNull());
            // A late callback with the right state starts no exchange and sets no error.
            fixture.handle(QUrl(QStringLiteral("tarnel://%1?code=late&state=%2").arg(service, fixture.browser.lastState())));
            QCoreApplication::processEvents();
            QCOMPARE(fixture.tokenRequests().size(), 0);
            QVERIFY(connection.error().isNull());
        }
    }

    // What the token function answers to an exchange, and what the page
    // then shows.
    void exchangeAnswers_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<Response>("answer");
        QTest::addColumn<QString>("error"); // null: connected

        // 150 two-byte "é" plus 350 "x" make 650 bytes, or 500 characters once decoded. cut keeps
        // the first 200 characters (150 "é" and 50 "x"), so the error text is limited in
        // characters, not bytes.
        const QByteArray longBody = QByteArray("é").repeated(150) + QByteArray(350, 'x');
        const QString cut = QString::fromUtf8(longBody).left(200);
        // Notion's invalid-answer text names the service, while Spotify and Google share a plain
        // one.
        const QMap<QString, QString> invalid{{"notion", "Reponse invalide de Notion"},
                                             {"spotify", "Reponse invalide"},
                                             {"google", "Reponse invalide"}};
        const QMap<QString, QString> refused{{"notion", "Echange token echoue: HTTP 400: "},
                                             {"spotify", "Spotify erreur 400: "},
                                             {"google", "Google erreur 400: "}};
        for (const QString &service : kServices) {
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(service + QLatin1String(": ") + QLatin1String(name))) << service;
            };
            row("200 with tokens") << Response::json(tokens("at", "rt")) << QString();
            row("200 without access_token") << Response::json(QJsonObject{{"refresh_token", "rt"}, {"workspace_name", "W"}})
                                            << invalid[service];
            row("200 with an empty access_token") << Response::json(tokens("", "rt")) << invalid[service];
            row("200 with a number for access_token") << Response::json(QJsonObject{{"access_token", 5}}) << invalid[service];
            row("200 with a list") << Response::json(QJsonArray{tokens("at")}) << invalid[service];
            row("400 with a long body") << Response::reply(400, longBody) << refused[service] + cut;
            // The expected text is the refusal prefix with 500 for 400 and nothing after it: a
            // body that is not valid UTF-8 adds no text.
            row("500, body not UTF-8") << Response::reply(500, QByteArray("\xff\xfe")) << QString(refused[service]).replace(QStringLiteral("400"), QStringLiteral("500"));
        }
    }

    void exchangeAnswers()
    {
        QFETCH(QString, service);
        QFETCH(Response, answer);
        QFETCH(QString, error);

        ConnectionFixture fixture(service);
        fixture.server.on("POST", fixture.tokenPath(), answer);
        OAuthState &connection = fixture.make();
        fixture.start();
        fixture.answerConsent(QStringLiteral("code=abc"));
        QVERIFY(fixture.waitUntilSettled());

        QCOMPARE(connection.error(), error);
        // A null expected error means a successful exchange: connected and one tool rebuild. Any
        // error leaves the service disconnected with no rebuild.
        QCOMPARE(connection.isConnected(), error.isNull());
        QVERIFY(!connection.isAuthorizing());
        QCOMPARE(fixture.toolRebuilds, error.isNull() ? 1 : 0);
        if (!error.isNull()) {
            // A failed exchange stores nothing, not even half an answer.
            QVERIFY(fixture.secrets->items.isEmpty());
            if (service == QLatin1String("notion"))
                QVERIFY(qobject_cast<NotionOAuth *>(&connection)->workspaceName().isNull());
        }
    }

    // A body that is not JSON, and no answer in time: the system's text.
    void exchangeTransportFailures()
    {
        for (const QString &service : kServices) {
            for (const bool timeOut : {false, true}) {
                ConnectionFixture fixture(service);
                fixture.server.on("POST", fixture.tokenPath(),
                                  timeOut ? Response::neverAnswer() : Response::reply(200, "<html>"));
                // The 100 ms setting bounds the exchange, so the never-answering server ends with
                // the timeout text. The HTML body only has to give some non-empty error.
                OAuthState &connection = fixture.make(fixture.settings(std::chrono::milliseconds(100)));
                fixture.start();
                fixture.answerConsent(QStringLiteral("code=abc"));
                QVERIFY(fixture.waitUntilSettled());
                QVERIFY(!connection.isConnected());
                QVERIFY(!connection.error().isEmpty());
                if (timeOut)
                    QCOMPARE(connection.error(), L(QStringLiteral("request_timed_out")));
                QVERIFY(fixture.secrets->items.isEmpty());
            }
        }
    }

    // A sign-in whose tokens the keyring refuses is no sign-in: the service
    // stays disconnected and says why, rather than failing later for want of
    // a token.
    void refusedTokenStorage_data()
    {
        QTest::addColumn<QString>("service");
        for (const QString &service : kServices)
            QTest::newRow(qPrintable(service)) << service;
    }

    void refusedTokenStorage()
    {
        QFETCH(QString, service);

        ConnectionFixture fixture(service);
        QJsonObject answer = tokens("at", "rt");
        answer.insert(QStringLiteral("workspace_name"), QStringLiteral("W"));
        fixture.server.on("POST", fixture.tokenPath(), Response::json(answer));
        // The store refuses every write, so the tokens from a successful exchange cannot be kept.
        fixture.secrets->mode = MemorySecretStore::Mode::RefusesWrites;
        OAuthState &connection = fixture.make();
        fixture.start();
        fixture.answerConsent(QStringLiteral("code=abc"));
        QVERIFY(fixture.waitUntilSettled());

        // The connection reports that the sign-in was not kept, stays disconnected, rebuilds
        // nothing and leaves no workspace name behind.
        QCOMPARE(connection.error(),
                 L(QStringLiteral("oauth_sign_in_not_kept")));
        QVERIFY(!connection.isConnected());
        QVERIFY(!connection.isAuthorizing());
        QCOMPARE(fixture.toolRebuilds, 0);
        QVERIFY(fixture.secrets->items.isEmpty());
        if (service == QLatin1String("notion"))
            QVERIFY(qobject_cast<NotionOAuth *>(&connection)->workspaceName().isNull());
    }

    void startsConnectedWithAnyStoredToken()
    {
        for (const QString &service : kServices) {
            ConnectionFixture fixture(service);
            // An empty value under the access account still counts as a stored token for the
            // connection state.
            fixture.secrets->items.insert(fixture.accessAccount(), QByteArray());
            // Published when the keyring answers: the page follows.
            fixture.secrets->hold();
            auto letGo = qScopeGuard([&fixture] { fixture.secrets->letGo(); });
            OAuthState &connection = fixture.makeUnsettled(fixture.settings());
            QSignalSpy changed(&connection, &OAuthState::isConnectedChanged);
            QVERIFY(!connection.isConnected());
            letGo.dismiss();
            fixture.secrets->letGo();
            QVERIFY(changed.wait());
            QVERIFY(connection.isConnected());
        }
        // Unlike the connection state, hasSpotifyToken needs a non-empty value: the empty entry
        // reads as false and "t" as true. hasNotionToken follows the same rule for its own
        // account.
        ConnectionFixture fixture(QStringLiteral("spotify"));
        QVERIFY(!fixture.make().isConnected());
        QVERIFY(!*awaitTask(hasSpotifyToken(fixture.keychain)).value);
        fixture.secrets->items.insert(QStringLiteral("spotify_access_token"), QByteArray());
        QVERIFY(!*awaitTask(hasSpotifyToken(fixture.keychain)).value);
        fixture.secrets->items.insert(QStringLiteral("spotify_access_token"), QByteArray("t"));
        QVERIFY(*awaitTask(hasSpotifyToken(fixture.keychain)).value);
        QVERIFY(!*awaitTask(hasNotionToken(fixture.keychain)).value);
        fixture.secrets->items.insert(QStringLiteral("notion_access_token"), QByteArray("t"));
        QVERIFY(*awaitTask(hasNotionToken(fixture.keychain)).value);
    }

    // The keyring answers after the user disconnected: the disconnection
    // stands, however the keyring answers.
    void disconnectedBeforeTheKeyringAnswers()
    {
        for (const QString &service : kServices) {
            ConnectionFixture fixture(service);
            fixture.secrets->items.insert(fixture.accessAccount(), "at");
            fixture.secrets->items.insert(fixture.refreshAccount(), "rt");
            fixture.secrets->hold();
            auto letGo = qScopeGuard([&fixture] { fixture.secrets->letGo(); });
            OAuthState &connection = fixture.makeUnsettled(fixture.settings());
            QSignalSpy changed(&connection, &OAuthState::isConnectedChanged);
            QVERIFY(!connection.isConnected());
            // The user disconnects while the keyring read is still held. After the hold is
            // released and earlier keyring calls finish, the service must still be disconnected,
            // must not have emitted a change, and must hold no tokens.
            connection.forgetStoredTokens();
            connection.setConnected(false);
            letGo.dismiss();
            fixture.secrets->letGo();
            awaitEarlierKeyringCalls(fixture.keychain);
            QVERIFY2(!connection.isConnected(), qPrintable(service));
            QCOMPARE(changed.count(), 0);
            QVERIFY(fixture.secrets->items.isEmpty());
        }
    }

    void refresh_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("newRefreshToken");
        for (const QString &service : kServices) {
            QTest::newRow(qPrintable(service + QLatin1String(": with a new refresh token"))) << service << true;
            QTest::newRow(qPrintable(service + QLatin1String(": without"))) << service << false;
        }
    }

    void refresh()
    {
        QFETCH(QString, service);
        QFETCH(bool, newRefreshToken);
        ConnectionFixture fixture(service);
        fixture.secrets->items.insert(fixture.accessAccount(), "at-old");
        fixture.secrets->items.insert(fixture.refreshAccount(), "rt-old");
        fixture.server.on("POST", fixture.tokenPath(),
                          Response::json(tokens("at-new", newRefreshToken ? QStringLiteral("rt-new") : QString())));
        OAuthState &connection = fixture.make();
        QSignalSpy changes(&connection, &OAuthState::errorChanged);

        // A refresh posts a refresh_token grant with the stored "rt-old" and returns the new
        // access token, which is also stored. The refresh token is replaced only when the answer
        // brings one. The error signal stays silent and the tools are not rebuilt.
        const TaskOutcome<QString> outcome = awaitTask(fixture.refresh());
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, QStringLiteral("at-new"));
        QCOMPARE(fixture.tokenRequests().first().json().object(),
                 (QJsonObject{{"grant_type", "refresh_token"}, {"refresh_token", "rt-old"}}));
        QCOMPARE(fixture.secret(fixture.accessAccount()), QStringLiteral("at-new"));
        QCOMPARE(fixture.secret(fixture.refreshAccount()), newRefreshToken ? QStringLiteral("rt-new") : QStringLiteral("rt-old"));
        QCOMPARE(changes.size(), 0);
        QCOMPARE(fixture.toolRebuilds, 0);
    }

    void refreshFailures_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("storedRefreshToken");
        QTest::addColumn<Response>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("accessAfter");

        const Response noAccess = Response::json(QJsonObject{{"refresh_token", "rt-new"}});
        // Without a stored refresh token no request is sent. Notion reports it as a failed
        // exchange, while Spotify and Google report "not connected".
        QTest::newRow("notion: nothing stored") << QStringLiteral("notion") << false << noAccess
                                                << QStringLiteral("Echange token echoue: No refresh token") << QStringLiteral("at-old");
        QTest::newRow("spotify: nothing stored") << QStringLiteral("spotify") << false << noAccess << QStringLiteral("Spotify non connecte.") << QStringLiteral("at-old");
        QTest::newRow("google: nothing stored") << QStringLiteral("google") << false << noAccess << QStringLiteral("Google non connecte.") << QStringLiteral("at-old");
        QTest::newRow("notion: no access token") << QStringLiteral("notion") << true << noAccess << QStringLiteral("Reponse invalide de Notion") << QStringLiteral("at-old");
        QTest::newRow("spotify: no access token") << QStringLiteral("spotify") << true << noAccess << QStringLiteral("Reponse invalide") << QStringLiteral("at-old");
        QTest::newRow("google: no access token") << QStringLiteral("google") << true << noAccess << QStringLiteral("Reponse invalide") << QStringLiteral("at-old");
        QTest::newRow("notion: refused") << QStringLiteral("notion") << true << Response::reply(401, "expired")
                                         << QStringLiteral("Echange token echoue: HTTP 401: expired") << QStringLiteral("at-old");
        QTest::newRow("spotify: refused") << QStringLiteral("spotify") << true << Response::reply(401, "expired")
                                          << QStringLiteral("Spotify erreur 401: expired") << QStringLiteral("at-old");
        QTest::newRow("google: failed") << QStringLiteral("google") << true << Response::reply(500, "down")
                                        << QStringLiteral("Google erreur 500: down") << QStringLiteral("at-old");
    }

    void refreshFailures()
    {
        QFETCH(QString, service);
        QFETCH(bool, storedRefreshToken);
        QFETCH(Response, answer);
        QFETCH(QString, error);
        QFETCH(QString, accessAfter);
        ConnectionFixture fixture(service);
        fixture.secrets->items.insert(fixture.accessAccount(), "at-old");
        if (storedRefreshToken)
            fixture.secrets->items.insert(fixture.refreshAccount(), "rt-old");
        fixture.server.on("POST", fixture.tokenPath(), answer);
        OAuthState &connection = fixture.make();

        const TaskOutcome<QString> outcome = awaitTask(fixture.refresh());
        QVERIFY(outcome.error);
        QString text;
        // Each service raises its own error type; the first type that matches supplies the
        // description.
        if (const auto e = outcome.errorAs<NotionOAuthError>())
            text = e->description();
        else if (const auto e = outcome.errorAs<SpotifyError>())
            text = e->description();
        else if (const auto e = outcome.errorAs<GoogleError>())
            text = e->description();
        QCOMPARE(text, error);
        QCOMPARE(fixture.tokenRequests().size(), storedRefreshToken ? 1 : 0);
        QCOMPARE(fixture.secret(fixture.accessAccount()), accessAfter);
        // A failed renewal does not disconnect.
        QVERIFY(connection.isConnected());
        QVERIFY(connection.error().isNull());
        // A 200 without an access token still stores the refresh token it brought, while the
        // access token stays "at-old".
        if (storedRefreshToken && answer.status == 200)
            QCOMPARE(fixture.secret(fixture.refreshAccount()), QStringLiteral("rt-new"));
    }

    // Which failed renewals mean that Google no longer honours the grant:
    // those leave the account disconnected, its tokens gone and the reason
    // on the integrations page; any other failure changes nothing.
    void googleRenewalRefused_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<bool>("dropped");
        // Only a 400 invalid_grant and a 401 count as Google refusing the grant. A 403, a 500, an
        // answer without a token and a dropped connection leave everything in place.
        QTest::newRow("400 invalid_grant") << Response::reply(400, R"({"error":"invalid_grant"})") << true;
        QTest::newRow("401") << Response::reply(401, "unauthorized") << true;
        QTest::newRow("403") << Response::reply(403, "forbidden") << false;
        QTest::newRow("500") << Response::reply(500, "down") << false;
        QTest::newRow("200 without a token") << Response::json(QJsonObject()) << false;
        QTest::newRow("dropped connection") << Response::drop() << false;
    }

    void googleRenewalRefused()
    {
        QFETCH(Response, answer);
        QFETCH(bool, dropped);
        ConnectionFixture fixture(QStringLiteral("google"));
        fixture.secrets->items.insert(fixture.accessAccount(), "at-old");
        fixture.secrets->items.insert(fixture.refreshAccount(), "rt-old");
        fixture.server.on("POST", fixture.tokenPath(), answer);
        OAuthState &connection = fixture.make();

        const TaskOutcome<QString> outcome = awaitTask(fixture.refresh());
        // Waits for the keyring deletions a refusal triggers before the stored secrets are
        // checked.
        awaitEarlierKeyringCalls(fixture.keychain);
        QVERIFY(outcome.error);
        QCOMPARE(connection.isConnected(), !dropped);
        QCOMPARE(connection.error(),
                 dropped ? L(QStringLiteral("integration_google_grant_refused")) : QString());
        QCOMPARE(fixture.secret(fixture.accessAccount()).has_value(), !dropped);
        QCOMPARE(fixture.secret(fixture.refreshAccount()).has_value(), !dropped);
        QCOMPARE(fixture.toolRebuilds, dropped ? 1 : 0);
    }

    void notionDisconnect()
    {
        ConnectionFixture fixture(QStringLiteral("notion"));
        fixture.secrets->items.insert("notion_access_token", "at");
        fixture.secrets->items.insert("notion_refresh_token", "rt");
        fixture.secrets->items.insert("spotify_access_token", "other");
        fixture.defaults.setValue(QStringLiteral("notion_workspace_name"), QStringLiteral("Maison"));
        auto &notion = static_cast<NotionOAuth &>(fixture.make());
        QCOMPARE(notion.workspaceName(), QStringLiteral("Maison"));
        QVERIFY(notion.isConnected());
        // A pending authorisation is started first, so the checks below can show that
        // disconnecting leaves it running.
        fixture.start(); // a pending authorisation is left as it is
        notion.disconnectAccount();
        QVERIFY(!notion.isConnected());
        awaitEarlierKeyringCalls(fixture.keychain);
        QVERIFY(notion.isAuthorizing());
        QVERIFY(notion.workspaceName().isNull());
        QVERIFY(!fixture.defaults.contains(QStringLiteral("notion_workspace_name")));
        // Only the Notion tokens and the workspace name default go; other services' secrets stay.
        // Nothing is sent to the server, and the tools are rebuilt once.
        QCOMPARE(fixture.secrets->items.keys(), QList<QString>{QStringLiteral("spotify_access_token")});
        QCOMPARE(fixture.toolRebuilds, 1);
        QCOMPARE(fixture.server.requestCount(), 0);
    }

    void notionWorkspaceName()
    {
        ConnectionFixture fixture(QStringLiteral("notion"));
        QJsonObject answer = tokens("at", "rt");
        answer.insert("workspace_name", "Atelier");
        fixture.server.on("POST", fixture.tokenPath(), Response::json(answer));
        auto &notion = static_cast<NotionOAuth &>(fixture.make());
        fixture.start();
        fixture.answerConsent(QStringLiteral("code=c"));
        QVERIFY(fixture.waitUntilSettled());
        // The workspace name from the token answer is held on the connection and also written to
        // the stored defaults.
        QCOMPARE(notion.workspaceName(), QStringLiteral("Atelier"));
        QCOMPARE(fixture.defaults.stringValue(QStringLiteral("notion_workspace_name")), QStringLiteral("Atelier"));
    }

    // The address lookup never stops a connection.
    void googleEmailLookupFailing_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::newRow("401") << Response::reply(401, R"({"error":"x"})");
        QTest::newRow("not JSON") << Response::reply(200, "nope");
        QTest::newRow("email not a text") << Response::json(QJsonObject{{"email", 3}});
        QTest::newRow("dropped") << Response::drop();
    }

    void googleEmailLookupFailing()
    {
        QFETCH(Response, answer);
        ConnectionFixture fixture(QStringLiteral("google"));
        // A previously stored address, so the checks below can show a failed lookup keeps it.
        fixture.defaults.setValue(QStringLiteral("google_email"), QStringLiteral("old@example.org"));
        fixture.server.on("POST", fixture.tokenPath(), Response::json(tokens("at", "rt")));
        fixture.server.on("GET", "/oauth2/v2/userinfo", answer);
        auto &google = static_cast<GoogleOAuth &>(fixture.make());
        fixture.start();
        // The callback goes straight to handleCallback with the page's state, so the exchange runs
        // and then the address lookup meets the scripted failure.
        google.handleCallback(QUrl(QStringLiteral("tarnel://google-callback?code=c&state=") + fixture.browser.lastState()));
        QVERIFY(fixture.waitUntilSettled());
        QVERIFY(google.isConnected());
        QVERIFY(google.error().isNull());
        QCOMPARE(fixture.toolRebuilds, 1);
        // Whatever the lookup fails with, the connection succeeds and the earlier address is kept
        // both on the object and in the defaults.
        QCOMPARE(google.email(), QStringLiteral("old@example.org"));
        QCOMPARE(fixture.defaults.stringValue(QStringLiteral("google_email")), QStringLiteral("old@example.org"));
    }
};

TARNEL_TEST(TstOAuthFlows)
#include "tst_oauthflows.moc"
