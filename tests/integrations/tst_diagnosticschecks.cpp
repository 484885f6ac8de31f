/*
 * Runs each DiagnosticsChecks check against a DiagnosticsFixture, whose fake permissions, secret
 * store and local HTTP server set up the situation, and compares the returned CheckResult with the
 * row the user should see. Every test builds a fresh fixture, runs one check to completion through
 * runCheck, then calls the row's action if there is one and reads fixture.effects() to learn what
 * the button did. The data tables pair each input with the expected status, message key, label
 * key, recorded effect and, for network checks, request count. Keys are turned into text through L
 * in English, which is set for the whole class and cleared at its end.
 */
#include "AwaitTask.h"
#include "DiagnosticsFixture.h"
#include "core/Localization.h"
#include "core/TextLanguage.h"
#include "TestRegistry.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

using Check = DiagnosticsChecks::Check;
using Pane = Permissions::Pane;
using Response = FakeHttpServer::Response;
using namespace std::chrono_literals;

namespace {

// Takes the checks by value and moves them into the task, so the copy lives as long as the task
// does; QCoro::waitFor keeps an event loop running until the task ends, so timers and network
// replies are still delivered while the test waits.
CheckResult runCheck(DiagnosticsChecks checks, Check check)
{
    return QCoro::waitFor(DiagnosticsChecks::run(std::move(checks), check));
}

// Encodes a pane as "pane:" followed by its integer value, the same form the fixture's effects are
// compared with, so a pane whose value is 2 gives "pane:2".
QString pane(Pane pane)
{
    return QStringLiteral("pane:%1").arg(int(pane));
}

} // namespace

// Every outcome of every check: what the row shows (status, message, label)
// and what its button does.
class TstDiagnosticsChecks : public QObject
{
    Q_OBJECT

    // Compares a result with the expected row; an empty key means none.
    static void compareRow(const CheckResult &result, CheckStatus status, const QString &messageKey,
                           const QString &labelKey)
    {
        QCOMPARE(result.status, status);
        // An empty key expects a null message, so a row that should have no text fails if the
        // check returns any.
        QCOMPARE(result.message, messageKey.isEmpty() ? QString() : L(messageKey));
        QCOMPARE(result.actionLabel, labelKey.isEmpty() ? QString() : L(labelKey));
        // The button and its label go together: a label without an action, or an action without a
        // label, fails here.
        QCOMPARE(bool(result.action), !labelKey.isEmpty());
    }

private slots:
    void initTestCase()
    {
        TextLanguage::setAppLanguage(QStringLiteral("en"));
    }

    void cleanupTestCase()
    {
        // Passing nullopt drops the forced language, so later test classes get the default again.
        TextLanguage::setAppLanguage(std::nullopt);
    }

    // The checks that ask the desktop and the settings, not the network.
    void localChecks_data()
    {
        QTest::addColumn<int>("check");
        // Raw permission statuses; in this table 3 passes, 0 means never asked, and 1, 2 and 4 are
        // refusals.
        QTest::addColumn<int>("calendar");
        QTest::addColumn<int>("contacts");
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("soundSettings");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QByteArray>("spotifyToken"); // null: none stored
        QTest::addColumn<CheckStatus>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("effect");

        const QByteArray none;
        // Each row sets the settings it does not test to passing values (3 and true), so only the
        // check under test can fail.
        QTest::newRow("microphone present") << int(Check::Microphone) << 3 << 3 << true << true << true << none
                                            << CheckStatus::Ok << "" << "" << "";
        QTest::newRow("no microphone: sound settings")
            << int(Check::Microphone) << 3 << 3 << false << true << true << none << CheckStatus::Error
            << "diag_micro_denied" << "diag_open_prefs" << pane(Pane::Microphone);
        QTest::newRow("no microphone, nowhere to send the user")
            << int(Check::Microphone) << 3 << 3 << false << false << true << none << CheckStatus::Error
            << "diag_micro_denied" << "" << "";
        QTest::newRow("synthetic keys allowed") << int(Check::Accessibility) << 3 << 3 << true << true << true << none
                                                << CheckStatus::Ok << "" << "" << "";
        QTest::newRow("synthetic keys refused: the explanation")
            << int(Check::Accessibility) << 3 << 3 << true << true << false << none << CheckStatus::Error
            << "diag_accessibility_denied" << "diag_open_prefs" << pane(Pane::Accessibility);
        QTest::newRow("calendar granted") << int(Check::Calendar) << 3 << 0 << true << true << true << none
                                          << CheckStatus::Ok << "" << "" << "";
        QTest::newRow("calendar never asked: ask")
            << int(Check::Calendar) << 0 << 3 << true << true << true << none << CheckStatus::Warning
            << "diag_not_configured" << "diag_authorize" << "ask:calendar";
        // Statuses 1, 2 and 4 all give the same refused row; only 0 leads to asking.
        for (int status : {1, 2, 4}) {
            QTest::addRow("calendar status %d: the consent again", status)
                << int(Check::Calendar) << status << 3 << true << true << true << none << CheckStatus::Error
                << "diag_calendar_denied" << "diag_open_prefs" << pane(Pane::Calendars);
        }
        QTest::newRow("contacts granted") << int(Check::Contacts) << 0 << 3 << true << true << true << none
                                          << CheckStatus::Ok << "" << "" << "";
        QTest::newRow("contacts never asked: ask")
            << int(Check::Contacts) << 3 << 0 << true << true << true << none << CheckStatus::Warning
            << "diag_not_configured" << "diag_authorize" << "ask:contacts";
        QTest::newRow("contacts refused: the consent again")
            << int(Check::Contacts) << 3 << 2 << true << true << true << none << CheckStatus::Error
            << "diag_contacts_denied" << "diag_open_prefs" << pane(Pane::Contacts);
        // Any non-empty stored token counts as connected; its contents are not looked at.
        QTest::newRow("Spotify connected") << int(Check::Spotify) << 3 << 3 << true << true << true
                                           << QByteArray("at") << CheckStatus::Ok << "" << "" << "";
        QTest::newRow("Spotify not connected") << int(Check::Spotify) << 3 << 3 << true << true << true << none
                                               << CheckStatus::Skipped << "diag_not_configured" << "" << "";
        QTest::newRow("Spotify with an empty token") << int(Check::Spotify) << 3 << 3 << true << true << true
                                                     << QByteArray("") << CheckStatus::Skipped
                                                     << "diag_not_configured" << "" << "";
    }

    void localChecks()
    {
        QFETCH(int, check);
        QFETCH(int, calendar);
        QFETCH(int, contacts);
        QFETCH(bool, microphone);
        QFETCH(bool, soundSettings);
        QFETCH(bool, trusted);
        QFETCH(QByteArray, spotifyToken);
        QFETCH(CheckStatus, status);
        QFETCH(QString, message);
        QFETCH(QString, label);
        QFETCH(QString, effect);
        DiagnosticsFixture fixture;
        fixture.permissions.calendar = calendar;
        fixture.permissions.contacts = contacts;
        fixture.permissions.microphone = microphone;
        fixture.permissions.hasSoundSettings = soundSettings;
        fixture.permissions.trusted = trusted;
        // Only a non-null token is stored, so the "none" rows leave the secret store without this
        // entry.
        if (!spotifyToken.isNull())
            fixture.store("spotify_access_token", spotifyToken);

        // The column holds an int because the table stores Check values as ints; it is cast back
        // here.
        const CheckResult result = runCheck(fixture.checks(), Check(check));
        compareRow(result, status, message, label);
        // A check only looks: nothing was asked or opened yet.
        QCOMPARE(fixture.effects(), QString());
        // The action runs only after the empty-effects check, so whatever effects appear next come
        // from the button alone.
        if (result.action)
            result.action();
        QCOMPARE(fixture.effects(), effect);
        // Local checks and their buttons must not reach the HTTP server at all.
        QCOMPARE(fixture.server.requestCount(), 0);
    }

    void networkChecks_data()
    {
        QTest::addColumn<int>("check");
        // Null means nothing is stored, while an empty array is stored as an empty secret, as the
        // "empty key" row shows.
        QTest::addColumn<QByteArray>("stored"); // the key or Notion token; null: none
        QTest::addColumn<Response>("answer");
        QTest::addColumn<CheckStatus>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("effect");
        QTest::addColumn<int>("requests");

        const QByteArray key("sk-test");
        // A minimal successful answer: a JSON object with an empty data array.
        const Response models = Response::json(QJsonObject{{"data", QJsonArray()}});
        const int proxy = int(Check::Proxy), apiKey = int(Check::APIKey), tts = int(Check::TTS),
                  notion = int(Check::Notion);

        // Any status below 500 means the backend is reachable, so 200, 404 and 499 all pass while
        // 500 fails.
        QTest::newRow("backend answers 200") << proxy << QByteArray() << Response::reply(200) << CheckStatus::Ok
                                             << "" << "" << "" << 1;
        QTest::newRow("backend 404 still reachable") << proxy << QByteArray() << Response::reply(404)
                                                     << CheckStatus::Ok << "" << "" << "" << 1;
        QTest::newRow("backend 499") << proxy << QByteArray() << Response::reply(499) << CheckStatus::Ok << ""
                                     << "" << "" << 1;
        QTest::newRow("backend 500") << proxy << QByteArray() << Response::reply(500) << CheckStatus::Error
                                     << "diag_proxy_down" << "" << "" << 1;
        // A request count of -1 marks a dropped connection, for which only "at least one request"
        // is checked.
        QTest::newRow("backend drops") << proxy << QByteArray() << Response::drop() << CheckStatus::Error
                                       << "diag_proxy_down" << "" << "" << -1;
        QTest::newRow("backend silent past the time-out")
            << proxy << QByteArray() << Response::neverAnswer() << CheckStatus::Error << "diag_proxy_down" << ""
            << "" << 1;

        // Without a key no request is made and the row is an error, not a warning.
        QTest::newRow("no key") << apiKey << QByteArray() << models << CheckStatus::Error << "diag_no_api_key" << ""
                                << "" << 0;
        QTest::newRow("empty key") << apiKey << QByteArray("") << models << CheckStatus::Error << "diag_no_api_key"
                                   << "" << "" << 0;
        // A key made only of spaces is not treated as empty: it is sent, and the row passes on the
        // server's answer.
        QTest::newRow("key of spaces is sent") << apiKey << QByteArray("   ") << models << CheckStatus::Ok << ""
                                               << "" << "" << 1;
        QTest::newRow("key good") << apiKey << key << models << CheckStatus::Ok << "" << "" << "" << 1;
        QTest::newRow("key refused") << apiKey << key << Response::reply(401) << CheckStatus::Error
                                     << "diag_api_key_invalid" << "" << "" << 1;
        // A 429 answer is the only key outcome with a button; its effect is opening the provider's
        // usage page.
        QTest::newRow("quota: usage page") << apiKey << key << Response::reply(429) << CheckStatus::Warning
                                           << "diag_api_quota" << "diag_check_openai"
                                           << "https://platform.openai.com/usage" << 1;
        QTest::newRow("key check offline") << apiKey << key << Response::drop() << CheckStatus::Warning
                                           << "diag_api_unreachable" << "" << "" << -1;
        QTest::newRow("key check past the time-out") << apiKey << key << Response::neverAnswer()
                                                     << CheckStatus::Warning << "diag_api_unreachable" << "" << ""
                                                     << 1;

        // Speech without a key only warns and sends nothing.
        QTest::newRow("speech without key") << tts << QByteArray() << Response::reply(200) << CheckStatus::Warning
                                            << "diag_tts_no_key" << "" << "" << 0;
        QTest::newRow("speech works") << tts << key << Response::reply(200, "OggS") << CheckStatus::Ok << "" << ""
                                      << "" << 1;
        // Refusal, quota and a dropped connection all give the same fallback warning; speech never
        // turns the row red.
        QTest::newRow("speech refused") << tts << key << Response::reply(401) << CheckStatus::Warning
                                        << "diag_tts_fallback" << "" << "" << 1;
        QTest::newRow("speech quota") << tts << key << Response::reply(429) << CheckStatus::Warning
                                      << "diag_tts_fallback" << "" << "" << 1;
        QTest::newRow("speech offline") << tts << key << Response::drop() << CheckStatus::Warning
                                        << "diag_tts_fallback" << "" << "" << -1;

        QTest::newRow("Notion not connected") << notion << QByteArray() << Response::reply(200)
                                              << CheckStatus::Skipped << "diag_not_configured" << "" << "" << 0;
        // An empty results list still passes: a search that works is enough.
        QTest::newRow("Notion searches, nothing shared")
            << notion << QByteArray("ntn_abc") << Response::json(QJsonObject{{"results", QJsonArray()}})
            << CheckStatus::Ok << "" << "" << "" << 1;
        QTest::newRow("Notion token rejected") << notion << QByteArray("ntn_abc") << Response::reply(401, "{}")
                                               << CheckStatus::Error << "diag_notion_expired" << "" << "" << 1;
        // Being offline shows the same message as a rejected token.
        QTest::newRow("Notion offline") << notion << QByteArray("ntn_abc") << Response::drop() << CheckStatus::Error
                                        << "diag_notion_expired" << "" << "" << -1;
    }

    void networkChecks()
    {
        QFETCH(int, check);
        QFETCH(QByteArray, stored);
        QFETCH(Response, answer);
        QFETCH(CheckStatus, status);
        QFETCH(QString, message);
        QFETCH(QString, label);
        QFETCH(QString, effect);
        QFETCH(int, requests);
        DiagnosticsFixture fixture;
        // Check::Notion reads its own token entry; every other network check uses the API key
        // entry, including Proxy, which never sends it.
        const char *account = Check(check) == Check::Notion ? "notion_access_token" : "openai_api_key";
        if (!stored.isNull())
            fixture.store(account, stored);
        // Every path gets the same response, so the row's outcome does not depend on which URL the
        // check uses.
        fixture.server.onPrefix("*", "/", answer);

        // A short 300 ms wait keeps the never-answering rows quick.
        const CheckResult result = runCheck(fixture.checks(300ms), Check(check));
        compareRow(result, status, message, label);
        if (result.action)
            result.action();
        QCOMPARE(fixture.effects(), effect);
        // A dropped connection is sent again by Qt: at least one then.
        if (requests >= 0)
            QCOMPARE(fixture.server.requestCount(), requests);
        else
            QVERIFY(fixture.server.requestCount() >= 1);
        // Only the key and speech checks send a token, and requests != 0 makes sure
        // requests().first() exists; for a stored "   " the expected header is "Bearer    "
        // trimmed, that is "Bearer".
        if (requests != 0 && Check(check) != Check::Proxy && Check(check) != Check::Notion)
            // HTTP drops blanks at the end of a header value: a key of
            // spaces arrives as a bare "Bearer".
            QCOMPARE(fixture.server.requests().first().header("Authorization"), ("Bearer " + stored).trimmed());
        // The backend probe must never carry a token.
        if (Check(check) == Check::Proxy)
            QVERIFY(!fixture.server.requests().first().hasHeader("Authorization"));
        // The check never forgets a token, also a rejected one.
        QCOMPARE(fixture.secrets->items.value(QLatin1String(account)), stored);
    }

    // Mended: only 200, 401 and 429 have their own outcome; any other answer
    // about the key is a warning that names the status, not a green row.
    void keyCheckOtherStatusesWarn_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        QTest::newRow("503") << 503;
        // 204 is a success code but still warns, so among success statuses only 200 counts as a
        // valid key.
        QTest::newRow("204") << 204;
        QTest::newRow("403") << 403;
    }

    void keyCheckOtherStatusesWarn()
    {
        QFETCH(int, status);
        DiagnosticsFixture fixture;
        fixture.store("openai_api_key", "sk-test");
        // Only GET /v1/models is answered, so the check must ask that exact path to get this
        // status.
        fixture.server.on("GET", "/v1/models", Response::reply(status));
        const CheckResult result = runCheck(fixture.checks(), Check::APIKey);
        QCOMPARE(result.status, CheckStatus::Warning);
        // The message names the status, so 503 gives "OpenAI answered with an error (503)".
        QCOMPARE(result.message, QStringLiteral("OpenAI answered with an error (%1)").arg(status));
        // These warnings offer no button.
        QVERIFY(result.actionLabel.isEmpty());
    }

    void internet_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<CheckStatus>("status");
        QTest::newRow("localhost resolves") << "localhost" << CheckStatus::Ok;
        // A name under the reserved .invalid domain never resolves, so the row fails without
        // relying on the network's state.
        QTest::newRow("a reserved name never does") << "tarnel-diagnostics.invalid" << CheckStatus::Error;
    }

    // Through the system resolver.
    void internet()
    {
        QFETCH(QString, host);
        QFETCH(CheckStatus, status);
        DiagnosticsFixture fixture;
        DiagnosticsChecks checks = fixture.checks();
        checks.internetHost = host;
        // Replaces the fixture's lookup with the system resolver.
        checks.lookUp = DiagnosticsChecks::systemLookup;
        const CheckResult result = runCheck(checks, Check::Internet);
        // A failed lookup shows the no-internet message and no button.
        compareRow(result, status, status == CheckStatus::Ok ? QString() : QStringLiteral("diag_no_internet"), {});
    }

    // Mended: a resolver that never answers ends in the time-out, with the
    // event loop free all along; its late answer changes nothing.
    void internetHungResolver()
    {
        DiagnosticsFixture fixture;
        DiagnosticsChecks checks = fixture.checks();
        // Keeps the completion callback so the test can call it after the check has ended.
        std::function<void(bool)> late;
        // This lookup never calls done, so only the resolveWait time-out can end the check.
        checks.lookUp = [&late](const QString &, QObject *, std::function<void(bool)> done) { late = std::move(done); };
        checks.resolveWait = 50ms;
        bool eventLoopTurned = false;
        // A zero-delay timer fires only if the event loop turns during the wait, which proves the
        // wait does not block it.
        QTimer::singleShot(0, [&eventLoopTurned] { eventLoopTurned = true; });

        const CheckResult result = runCheck(checks, Check::Internet);
        QCOMPARE(result.status, CheckStatus::Error);
        QVERIFY(eventLoopTurned);
        // The lookup was called, so the time-out, not a skipped lookup, ended the check.
        QVERIFY(late);
        // Calling the callback after the check has ended must not crash or touch the finished
        // result.
        late(true); // the waiting is over and its object gone
        QCOMPARE(result.message, L(QStringLiteral("diag_no_internet")));
    }

    // The OpenAI API's host is the one resolved unless another is given.
    void internetResolvesTheAPIHost()
    {
        DiagnosticsFixture fixture;
        DiagnosticsChecks checks = fixture.checks();
        // With the host cleared, the check chooses its default host.
        checks.internetHost.clear();
        QString asked;
        checks.lookUp = [&asked](const QString &host, QObject *, std::function<void(bool)> done) {
            asked = host;
            // Failing at once keeps the test from waiting for the time-out.
            done(false);
        };
        QCOMPARE(runCheck(checks, Check::Internet).status, CheckStatus::Error);
        // With this fixture the default host resolved is the loopback address 127.0.0.1.
        QCOMPARE(asked, QStringLiteral("127.0.0.1"));
    }
};

// Registers the class with the test registry so that it runs with the other tests.
TARNEL_TEST(TstDiagnosticsChecks)
#include "tst_diagnosticschecks.moc"
