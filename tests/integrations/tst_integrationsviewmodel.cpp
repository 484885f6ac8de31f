/*
 * Drives the integrations view model without its view, against a local fake HTTP server, an
 * in-memory secret store and a consent dialog that answers as scripted. Each test builds a Page,
 * registers the server's answers, stores any secrets or settings, and then calls make(). make()
 * creates the three OAuth connections and the model and waits for the connections' first keyring
 * reads, so anything the connections should find at startup must be in place before that call. The
 * model's asynchronous actions are QCoro tasks, which the tests run to the end with waitFor. Held
 * server responses let a test act while a request is still open, and the Page's toolRebuilds
 * counter records every accountChanged from the three connections.
 */
#include "AwaitTask.h"
#include "KeyringQueue.h"
#include "FakePermissions.h"
#include "IntegrationsFixture.h"
#include "core/Localization.h"
#include "integrations/page/IntegrationsViewModel.h"
#include "integrations/common/ServiceErrors.h"
#include "TestRegistry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Response = FakeHttpServer::Response;
using Answer = ConsentPrompt::Answer;
using namespace std::chrono_literals;

namespace {

// Turns a task with no result into one that yields true when it completes, so QVERIFY has
// something to check after QCoro::waitFor; waiting on a void task directly gives no value.
QCoro::Task<bool> done(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

// The integrations page without its view: the pasted Notion token and its
// test search, the disconnects, and the consents asked through the dialog.
class TstIntegrationsViewModel : public QObject
{
    Q_OBJECT

    // Notion, Spotify and Google over one local server, secrets in memory,
    // the consents of a settings file of their own behind a dialog that
    // answers as told.
    struct Page
    {
        FakeHttpServer server;
        // Shared with the keychain, so a test can seed items before make(), switch the store's
        // mode later, and inspect what the connections wrote or removed.
        std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
        KeychainHelper keychain{secrets};
        RecordingLauncher browser;
        QNetworkAccessManager network;
        // Bumped by accountChanged from all three connections; tests compare it with the number of
        // connects, disconnects and refusals they caused.
        int toolRebuilds = 0;
        // Each Page has its own temporary folder, so every test starts with no stored consents or
        // account names; it is declared before defaults so it exists when the file path is built.
        QTemporaryDir folder;
        UserDefaults defaults{folder.filePath(QStringLiteral("Tarnel.conf"))};
        FakeConsentPrompt dialog;
        std::unique_ptr<DesktopPermissions> permissions;
        std::unique_ptr<NotionOAuth> notion;
        std::unique_ptr<SpotifyOAuth> spotify;
        std::unique_ptr<GoogleOAuth> google;
        std::unique_ptr<IntegrationsViewModel> model;

        // Exports the server's base URL under the Notion and backend names, then builds the
        // permissions from callbacks over the Page's settings file and the scripted dialog.
        Page()
        {
            server.exportBaseUrl("TARNEL_NOTION_URL");
            server.exportBaseUrl("TARNEL_BACKEND_URL");
            DesktopPermissions::Parts parts;
            // Statuses are kept as integers in the settings file, so the consents test can read
            // the stored value back and a second make() sees it.
            parts.readStatus = [this](const char *key) { return int(defaults.integerValue(QLatin1String(key))); };
            parts.writeStatus = [this](const char *key, int status) { defaults.setValue(QLatin1String(key), status); };
            parts.hasAudioInput = [] { return true; };
            parts.prompt = &dialog;
            permissions = std::make_unique<DesktopPermissions>(parts);
        }

        // Drops the model first, while the connections, permissions and network it was built over
        // are still alive.
        ~Page()
        {
            model.reset();
        }

        // Gives each service its own client id and redirect URI from its name, for example
        // "spotify" gives client-spotify, over the Page's shared launcher, network manager and
        // keychain; renewalAfterDisconnect uses it again to build fresh connections.
        OAuthSettings settings(const QString &service)
        {
            OAuthSettings settings;
            settings.clientId = QStringLiteral("client-") + service;
            settings.redirectUri = QStringLiteral("https://tarnel.app/") + service;
            settings.opener = &browser;
            settings.network = &network;
            settings.keychain = &keychain;
            return settings;
        }

        // Makes the connections and the page after the secrets and
        // settings a test stored.
        IntegrationsViewModel &make()
        {
            notion = std::make_unique<NotionOAuth>(settings(QStringLiteral("notion")), defaults);
            spotify = std::make_unique<SpotifyOAuth>(settings(QStringLiteral("spotify")));
            google = std::make_unique<GoogleOAuth>(settings(QStringLiteral("google")), defaults);
            // The cast list puts all three connections in one loop, so each of them feeds the same
            // counter.
            for (OAuthState *connection : std::initializer_list<OAuthState *>{notion.get(), spotify.get(), google.get()})
                QObject::connect(connection, &OAuthState::accountChanged, [this] { ++toolRebuilds; });
            model = std::make_unique<IntegrationsViewModel>(*notion, *spotify, *google, *permissions, network, 2s);
            // The connections have heard from the keyring.
            awaitEarlierKeyringCalls(keychain);
            return *model;
        }

        // Reads the store directly rather than through the keychain: nullopt means the account was
        // never written or was removed, which tests keep apart from an empty value.
        std::optional<QByteArray> secret(const char *account) const
        {
            const QString name = QLatin1String(account);
            return secrets->items.contains(name) ? std::optional(secrets->items.value(name)) : std::nullopt;
        }
    };

private slots:
    // Three answers to the test search: an empty result list counts as success with the text "OK",
    // a 401 gives the unauthorized Notion error text, and a dropped connection only needs some
    // failure text (null status).
    void manualToken_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("status"); // null: any failure text
        QTest::newRow("a workspace that shares nothing")
            << Response::json(QJsonObject{{"results", QJsonArray()}}) << true << "OK";
        QTest::newRow("token rejected") << Response::reply(401, "{}") << false << NotionError::unauthorized().description();
        QTest::newRow("network down") << Response::drop() << false << QString();
    }

    // Pastes a token with surrounding whitespace and runs the connect task, then checks what was
    // sent, what was kept and what was announced.
    void manualToken()
    {
        QFETCH(Response, answer);
        QFETCH(bool, connected);
        QFETCH(QString, status);
        Page page;
        page.server.on("POST", "/v1/search", answer);
        IntegrationsViewModel &model = page.make();
        QSignalSpy connecting(&model, &IntegrationsViewModel::isConnectingChanged);

        model.toggleManualToken();
        model.setNotionToken(QStringLiteral("  ntn_pasted\n"));
        QVERIFY(model.canConnectManualToken());
        QCoro::Task<> testing = model.connectManualTokenTask();
        // The token is being stored (off the main thread) and tested: the
        // button waits.
        QVERIFY(model.isConnecting());
        QVERIFY(!model.canConnectManualToken());
        // waitFor runs the event loop until the server's answer has been handled and the task
        // ends.
        QVERIFY(QCoro::waitFor(done(std::move(testing))));

        QVERIFY(!model.isConnecting());
        // Two signals: one when connecting starts, one when it ends.
        QCOMPARE(connecting.size(), 2);
        // The search read the token back from the keyring: stored trimmed.
        const FakeHttpServer::Request search = page.server.requests().first();
        QCOMPARE(search.header("Authorization"), QByteArray("Bearer ntn_pasted"));
        // The test search asks for a single result with an empty query.
        QCOMPARE(search.json().object().value("page_size").toInt(), 1);
        QCOMPARE(search.json().object().value("query").toString(), QString());
        QCOMPARE(page.notion->isConnected(), connected);
        // One account change when the token works, none when it fails.
        QCOMPARE(page.toolRebuilds, connected ? 1 : 0);
        QCOMPARE(model.notionStatusIsSuccess(), connected);
        if (status.isNull())
            QVERIFY(!model.notionStatus().isEmpty());
        else
            QCOMPARE(model.notionStatus(), status);
        // Kept only when it worked; the field keeps its text either way.
        QCOMPARE(page.secret("notion_access_token").has_value(), connected);
        QCOMPARE(model.notionToken(), QStringLiteral("  ntn_pasted\n"));
    }

    // A field of spaces enables the button, but there is nothing to test.
    void blankTokenDoesNothing()
    {
        Page page;
        IntegrationsViewModel &model = page.make();
        model.setNotionToken(QStringLiteral("   "));
        QVERIFY(model.canConnectManualToken());
        // The task ends at once; the checks below show that nothing was sent, stored or reported.
        QVERIFY(QCoro::waitFor(done(model.connectManualTokenTask())));
        QVERIFY(!model.isConnecting());
        QVERIFY(model.notionStatus().isEmpty());
        QVERIFY(!page.secret("notion_access_token"));
        QCOMPARE(page.server.requestCount(), 0);
    }

    // Mended: when the keyring keeps the earlier token, testing would test
    // that one; nothing is sent and the page says why.
    void keyringRefusingTheToken()
    {
        Page page;
        // An earlier token is seeded, so a search would have a token to read back; refusing writes
        // then makes storing the new token fail.
        page.secrets->items.insert(QStringLiteral("notion_access_token"), "ntn_earlier");
        IntegrationsViewModel &model = page.make();
        // Marks Notion disconnected while the earlier token stays in the store, so only this
        // attempt could connect it.
        page.notion->setConnected(false);
        page.secrets->mode = MemorySecretStore::Mode::RefusesWrites;
        model.setNotionToken(QStringLiteral("ntn_new"));
        QVERIFY(QCoro::waitFor(done(model.connectManualTokenTask())));
        QCOMPARE(page.server.requestCount(), 0);
        QVERIFY(!page.notion->isConnected());
        QVERIFY(!model.notionStatusIsSuccess());
        QVERIFY(!model.notionStatus().isEmpty());
        QVERIFY(!model.isConnecting());
    }

    // The page closes during the test search: the connection is settled
    // all the same.
    void pageClosedDuringTheTest()
    {
        Page page;
        // held() keeps the search open until release(), so the model can be destroyed while the
        // search is still in flight.
        page.server.on("POST", "/v1/search", Response::held());
        IntegrationsViewModel &model = page.make();
        model.setNotionToken(QStringLiteral("ntn_pasted"));
        QCoro::Task<> testing = model.connectManualTokenTask();
        QTRY_COMPARE(page.server.heldCount(), 1);
        // The task outlives the model it came from and still ends: Notion is connected and
        // announced once.
        page.model.reset();
        QVERIFY(page.server.release(Response::json(QJsonObject{{"results", QJsonArray()}})));
        QVERIFY(QCoro::waitFor(done(std::move(testing))));
        QVERIFY(page.notion->isConnected());
        QCOMPARE(page.toolRebuilds, 1);
    }

    void disconnects()
    {
        Page page;
        // Access and refresh tokens for Notion and Spotify, so both connections start connected.
        for (const char *account :
             {"notion_access_token", "notion_refresh_token", "spotify_access_token", "spotify_refresh_token"})
            page.secrets->items.insert(QLatin1String(account), "secret");
        IntegrationsViewModel &model = page.make();
        QVERIFY(page.notion->isConnected());
        QVERIFY(page.spotify->isConnected());
        // Leftover field text that the Notion disconnect must clear.
        model.setNotionToken(QStringLiteral("ntn_left"));

        model.disconnectNotion();
        QVERIFY(!page.notion->isConnected());
        // The keyring removals run asynchronously, so the test waits for them before it checks the
        // store.
        awaitEarlierKeyringCalls(page.keychain);
        QVERIFY(!page.secret("notion_access_token"));
        QVERIFY(model.notionToken().isEmpty());
        QVERIFY(model.notionStatus().isEmpty());
        // The counter reads 1 after the first disconnect and 2 after the second, one announcement
        // for each.
        QCOMPARE(page.toolRebuilds, 1);

        model.disconnectSpotify();
        QVERIFY(!page.spotify->isConnected());
        awaitEarlierKeyringCalls(page.keychain);
        QVERIFY(!page.secret("spotify_access_token"));
        QVERIFY(!page.secret("spotify_refresh_token"));
        QCOMPARE(page.toolRebuilds, 2);
    }

    // A renewal whose answer comes after the user disconnected keeps
    // nothing: the account stays disconnected, now and at the next start,
    // and the call that asked for the renewal goes no further.
    void renewalAfterDisconnect_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("error");
        // Each row expects that service's "no token" text, since no token is left when the renewal
        // answer arrives.
        QTest::newRow("notion") << "notion" << NotionError::noToken().description();
        QTest::newRow("spotify") << "spotify" << SpotifyError::noToken().description();
    }

    void renewalAfterDisconnect()
    {
        QFETCH(QString, service);
        QFETCH(QString, error);
        Page page;
        page.secrets->items.insert(service + QStringLiteral("_access_token"), "at-old");
        page.secrets->items.insert(service + QStringLiteral("_refresh_token"), "rt-old");
        // The renewal route is built from the service name, for example
        // /functions/v1/notion-oauth, and held, so the disconnect can come before the answer.
        page.server.on("POST", QStringLiteral("/functions/v1/") + service + QStringLiteral("-oauth"), Response::held());
        IntegrationsViewModel &model = page.make();
        const bool notion = service == QLatin1String("notion");
        // Casts Notion to its OAuthState base so both branches of the conditional have the same
        // type.
        OAuthState &connection = notion ? static_cast<OAuthState &>(*page.notion) : *page.spotify;
        QVERIFY(connection.isConnected());

        QCoro::Task<QString> refresh = notion ? page.notion->refreshToken() : page.spotify->refreshToken();
        // capture holds the renewal's value or thrown error in a TaskOutcome, so the failure can
        // be checked after waitFor.
        QCoro::Task<TaskOutcome<QString>> renewal = AwaitTaskDetail::capture(std::move(refresh));
        QTRY_COMPARE(page.server.heldCount(), 1);
        if (notion)
            model.disconnectNotion();
        else
            model.disconnectSpotify();
        // The released answer carries new tokens; the checks after it require that none of them is
        // kept.
        QVERIFY(page.server.release(Response::json(QJsonObject{{"access_token", "at-new"}, {"refresh_token", "rt-new"}})));
        const TaskOutcome<QString> outcome = QCoro::waitFor(std::move(renewal));
        awaitEarlierKeyringCalls(page.keychain);

        QCOMPARE(thrownText(outcome.error), error);
        QVERIFY(!outcome.value);
        QVERIFY(!connection.isConnected());
        // An empty key list: the old tokens and the new ones are all gone.
        QCOMPARE(page.secrets->items.keys(), QList<QString>());
        // The next start finds nothing either.
        const NotionOAuth nextNotion(page.settings(QStringLiteral("notion")), page.defaults);
        const SpotifyOAuth nextSpotify(page.settings(QStringLiteral("spotify")));
        awaitEarlierKeyringCalls(page.keychain);
        QVERIFY(!nextNotion.isConnected());
        QVERIFY(!nextSpotify.isConnected());
    }

    // Google no longer honours the stored grant (removed by the user, or
    // expired): the card says so and offers Connect again, and a new
    // sign-in connects.
    void googleGrantRefused()
    {
        Page page;
        // The Google base URL also points at the local server, for the userinfo lookup after the
        // new sign-in.
        page.server.exportBaseUrl("TARNEL_GOOGLE_URL");
        page.secrets->items.insert(QStringLiteral("google_access_token"), "at-old");
        page.secrets->items.insert(QStringLiteral("google_refresh_token"), "rt-old");
        // Two answers on one route: the first call (the renewal) is refused with invalid_grant,
        // and the second (the sign-in's code exchange) returns new tokens.
        page.server.on("POST", "/functions/v1/google-oauth", Response::reply(400, R"({"error":"invalid_grant"})"));
        page.server.on("POST", "/functions/v1/google-oauth",
                       Response::json(QJsonObject{{"access_token", "at-new"}, {"refresh_token", "rt-new"}}));
        page.server.on("GET", "/oauth2/v2/userinfo", Response::json(QJsonObject{{"email", "ada@example.org"}}));
        IntegrationsViewModel &model = page.make();
        QVERIFY(page.google->isConnected());
        QSignalSpy badge(&model, &IntegrationsViewModel::googleBadgeChanged);

        const TaskOutcome<QString> outcome = awaitTask(page.google->refreshToken());
        awaitEarlierKeyringCalls(page.keychain); // the refused tokens are being removed
        // The thrown text carries the refusal's status and body as they were sent.
        QCOMPARE(thrownText(outcome.error), QStringLiteral(R"(Google erreur 400: {"error":"invalid_grant"})"));
        QVERIFY(!page.google->isConnected());
        QCOMPARE(page.google->error(), L(QStringLiteral("integration_google_grant_refused")));
        // The badge empties and is announced once, and the refusal counts as one account change.
        QCOMPARE(model.googleBadge(), QString());
        QCOMPARE(badge.size(), 1);
        QVERIFY(!page.secret("google_access_token"));
        QVERIFY(!page.secret("google_refresh_token"));
        QCOMPARE(page.toolRebuilds, 1);

        // Connecting again clears the refusal error and starts a new authorization.
        model.connectGoogle();
        QVERIFY(page.google->isAuthorizing());
        QVERIFY(page.google->error().isNull());
        // Answers as the browser would: a code plus the state that the launcher last recorded.
        page.google->handleCallback(QUrl(QStringLiteral("tarnel://google?code=c2&state=") + page.browser.lastState()));
        // QTRY waits for the code exchange and the userinfo lookup that names the account.
        QTRY_VERIFY(page.google->isConnected());
        QCOMPARE(page.secret("google_access_token"), QByteArray("at-new"));
        QCOMPARE(page.secret("google_refresh_token"), QByteArray("rt-new"));
        QCOMPARE(model.googleBadge(), QStringLiteral("ada@example.org"));
        QCOMPARE(page.toolRebuilds, 2);
    }

    // The Notion and Google badges name the account when its name is known.
    void badges_data()
    {
        // A null account stores nothing and an empty one stores an empty name; both fall back to
        // the connected text. When not connected the badge is empty even with a name stored.
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("account"); // the stored name; null: none
        QTest::addColumn<QString>("badge"); // null: the "connected" text
        QTest::newRow("named account") << true << "Acme" << "Acme";
        QTest::newRow("no name stored") << true << QString() << QString();
        QTest::newRow("empty name stored") << true << "" << QString();
        QTest::newRow("not connected") << false << "Acme" << "";
    }

    void badges()
    {
        QFETCH(bool, connected);
        QFETCH(QString, account);
        QFETCH(QString, badge);
        Page page;
        // A null badge in the row stands for the localized connected text; for example, "no name
        // stored" expects L("integration_connected").
        const QString expected = badge.isNull() ? L(QStringLiteral("integration_connected")) : badge;
        // The same name goes to Notion and Google, so each row checks both badges.
        for (const char *key : {"notion_workspace_name", "google_email"}) {
            if (!account.isNull())
                page.defaults.setValue(QLatin1String(key), account);
        }
        if (connected)
            for (const char *token : {"notion_access_token", "google_access_token"})
                page.secrets->items.insert(QLatin1String(token), "secret");
        IntegrationsViewModel &model = page.make();
        QCOMPARE(model.notionBadge(), expected);
        QCOMPARE(model.googleBadge(), expected);

        // A disconnect takes the badge away, and says so.
        QSignalSpy notionBadge(&model, &IntegrationsViewModel::notionBadgeChanged);
        QSignalSpy googleBadge(&model, &IntegrationsViewModel::googleBadgeChanged);
        // setConnected(false) counts as a disconnect for the model; in the "not connected" row the
        // badges were already empty, so no signal is emitted.
        page.notion->setConnected(false);
        page.google->setConnected(false);
        QCOMPARE(model.notionBadge(), QString());
        QCOMPARE(model.googleBadge(), QString());
        QCOMPARE(notionBadge.size(), connected ? 1 : 0);
        QCOMPARE(googleBadge.size(), connected ? 1 : 0);
    }

    // Each connect button has the launcher open one page; only Notion and Google are checked for
    // the authorizing flag.
    void connectButtonsOpenConsentPages()
    {
        Page page;
        IntegrationsViewModel &model = page.make();
        model.connectNotion();
        model.connectSpotify();
        model.connectGoogle();
        QCOMPARE(page.browser.opened.size(), 3);
        QVERIFY(page.notion->isAuthorizing());
        QVERIFY(page.google->isAuthorizing());
    }

    // Turning to the pasted token clears Notion's error.
    void manualToggleClearsTheError()
    {
        // Builds the model by hand over a Notion connection with no client id or redirect, so
        // connectNotion fails with an error; the Page's own model stays unset.
        Page page;
        OAuthSettings unconfigured;
        unconfigured.network = &page.network;
        unconfigured.keychain = &page.keychain;
        page.notion = std::make_unique<NotionOAuth>(unconfigured, page.defaults);
        page.spotify = std::make_unique<SpotifyOAuth>(page.settings(QStringLiteral("spotify")));
        page.google = std::make_unique<GoogleOAuth>(page.settings(QStringLiteral("google")), page.defaults);
        IntegrationsViewModel model(*page.notion, *page.spotify, *page.google, *page.permissions, page.network, 2s);
        model.connectNotion(); // no client id
        QVERIFY(!page.notion->error().isEmpty());
        model.toggleManualToken();
        QVERIFY(model.useManualToken());
        QVERIFY(page.notion->error().isNull());
        model.toggleManualToken();
        QVERIFY(!model.useManualToken());
    }

    // Each row names the consent, the dialog's answer, the value expected under that consent's
    // status key, and whether the model then reports access. A closed dialog leaves the key unset
    // (an invalid QVariant).
    void consents_data()
    {
        QTest::addColumn<bool>("calendar");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("authorized");
        QTest::newRow("calendar allowed") << true << Answer::Allowed << QVariant(3) << true;
        QTest::newRow("calendar refused") << true << Answer::Refused << QVariant(2) << false;
        QTest::newRow("calendar dialog closed") << true << Answer::Dismissed << QVariant() << false;
        QTest::newRow("contacts allowed") << false << Answer::Allowed << QVariant(3) << true;
        QTest::newRow("contacts refused") << false << Answer::Refused << QVariant(2) << false;
        QTest::newRow("contacts dialog closed") << false << Answer::Dismissed << QVariant() << false;
    }

    // Asks through the model's task, then checks the single dialog question, the stored value, the
    // untouched other consent, and that a second make() reads the same result back from the
    // settings file.
    void consents()
    {
        QFETCH(bool, calendar);
        QFETCH(Answer, answer);
        QFETCH(QVariant, stored);
        QFETCH(bool, authorized);
        Page page;
        page.dialog.answer = answer;
        IntegrationsViewModel &model = page.make();
        QVERIFY(!model.calendarAuthorized());
        QVERIFY(!model.contactsAuthorized());

        const char *key = calendar ? Permissions::calendarStatusKey : Permissions::contactsStatusKey;
        QVERIFY(QCoro::waitFor(done(calendar ? model.requestCalendarAccessTask() : model.requestContactsAccessTask())));
        QCOMPARE(page.dialog.asked,
                 QList<Permissions::Consent>{calendar ? Permissions::Consent::Calendar : Permissions::Consent::Contacts});
        QCOMPARE(page.defaults.value(QLatin1String(key)), stored);
        QCOMPARE(calendar ? model.calendarAuthorized() : model.contactsAuthorized(), authorized);
        QVERIFY(!(calendar ? model.contactsAuthorized() : model.calendarAuthorized()));

        // A new page reads the stored consents.
        page.make();
        // page.model now holds the second model, built over the same settings file.
        QCOMPARE(calendar ? page.model->calendarAuthorized() : page.model->contactsAuthorized(), authorized);
    }

    // Reuses the consents rows; the stored column is not read here.
    void consentAnsweredElsewhere_data() { consents_data(); }

    // An open page follows a consent answered somewhere else (the
    // diagnostics page's button).
    void consentAnsweredElsewhere()
    {
        QFETCH(bool, calendar);
        QFETCH(Answer, answer);
        QFETCH(bool, authorized);
        Page page;
        page.dialog.answer = answer;
        IntegrationsViewModel &model = page.make();
        QSignalSpy changed(&model, calendar ? &IntegrationsViewModel::calendarAuthorizedChanged
                                            : &IntegrationsViewModel::contactsAuthorizedChanged);
        // Asks through the permissions directly, not the model; the open model must still follow,
        // and it announces only an answer that grants access.
        QCoro::waitFor(calendar ? page.permissions->requestCalendarAccess() : page.permissions->requestContactsAccess());
        QCOMPARE(calendar ? model.calendarAuthorized() : model.contactsAuthorized(), authorized);
        QCOMPARE(changed.count(), authorized ? 1 : 0);
        QVERIFY(!(calendar ? model.contactsAuthorized() : model.calendarAuthorized()));
    }
};

TARNEL_TEST(TstIntegrationsViewModel)
#include "tst_integrationsviewmodel.moc"
