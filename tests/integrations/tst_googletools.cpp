/*
 * Tests the agent tool records that GoogleTools builds over the Google API client, and the request
 * layer beneath them, against GoogleFixture's fake HTTP server. Each test builds a fresh fixture
 * and registers canned answers per method and path. It then runs a tool's execute coroutine or an
 * API call through awaitTask, and checks the returned text or thrown error along with the requests
 * the server received. A ParisTime instance is kept alive from initTestCase to cleanupTestCase, so
 * every test runs while it exists. The checks cover schema shape, renewal of an expired token, the
 * limits of that renewal, identifier refusal and encoding, HTTP status handling and the client's
 * time limit.
 */
#include "AwaitTask.h"
#include "GoogleFixture.h"
#include "integrations/google/GoogleTools.h"
#include "dictation/SystemError.h"
#include "TestRegistry.h"

#include <QTest>

using Response = FakeHttpServer::Response;
using namespace std::chrono_literals;

namespace {

// Primary calendar events collection; the update and delete rows append "/e" to reach one event.
const QString kEvents = QStringLiteral("/calendar/v3/calendars/primary/events");

// Linear search that returns the first record with that name; a misspelled name yields a default
// record whose execute is empty.
AgentTool recordNamed(const AgentToolList &records, const QString &name)
{
    for (const AgentTool &tool : records) {
        if (tool.name == name)
            return tool;
    }
    return {};
}

} // namespace

// Every slot creates its own GoogleFixture, so servers, secrets and renewal counts never carry
// over between tests.
class TstGoogleTools : public QObject
{
    Q_OBJECT

    std::optional<ParisTime> m_paris;

private slots:
    // Runs once before all slots, and the reset runs once after them all.
    void initTestCase() { m_paris.emplace(); }
    void cleanupTestCase() { m_paris.reset(); }

    void records()
    {
        GoogleFixture fixture;
        // Checks every record for the same shape, then pins the exact order, the categories and a
        // few individual schemas.
        const AgentToolList records = GoogleTools::records(fixture.api());
        QStringList names;
        for (const AgentTool &tool : records) {
            names << tool.name;
            // A record's id is expected to mirror its name.
            QCOMPARE(tool.id, tool.name);
            QVERIFY(tool.execute);
            QCOMPARE(tool.parametersSchema.value("type").toString(), QStringLiteral("object"));
            // Every required parameter is defined, as a string or an integer.
            const QJsonObject properties = tool.parametersSchema.value("properties").toObject();
            // Each entry in "required" must name a key of "properties"; a failure reports the
            // tool's name.
            for (const QJsonValue &required : tool.parametersSchema.value("required").toArray())
                QVERIFY2(properties.contains(required.toString()), qPrintable(tool.name));
            for (const QJsonValue &property : properties) {
                const QString type = property.toObject().value("type").toString();
                // Only string and integer parameters are allowed, and each needs a non-empty
                // description.
                QVERIFY(type == QLatin1String("string") || type == QLatin1String("integer"));
                QVERIFY(!property.toObject().value("description").toString().isEmpty());
            }
        }
        // QStringList comparison is ordered, so the calendar tools must come first, then Drive,
        // then Gmail.
        QCOMPARE(names, (QStringList{"calendar_list_events", "calendar_create_event", "calendar_update_event",
                                     "calendar_delete_event", "drive_search", "drive_list_recent", "drive_read_document",
                                     "gmail_list_messages", "gmail_read_message", "gmail_draft"}));
        QStringList categories;
        for (const AgentTool &tool : records)
            categories << tool.category;
        // The Gmail tools are grouped under "email", not under a Gmail name.
        QCOMPARE(categories, (QStringList{"calendar", "calendar", "calendar", "calendar", "drive", "drive", "drive", "email",
                                          "email", "email"}));

        // No "required" key for the three that list; an empty "properties"
        // for the recent files.
        for (const char *name : {"calendar_list_events", "drive_list_recent", "gmail_list_messages"})
            QVERIFY(!recordNamed(records, QString::fromLatin1(name)).parametersSchema.contains("required"));
        // drive_list_recent takes no parameters at all, so its "properties" is an empty object.
        QCOMPARE(recordNamed(records, "drive_list_recent").parametersSchema.value("properties").toObject(), QJsonObject());
        QCOMPARE(recordNamed(records, "calendar_create_event").parametersSchema.value("required").toArray(),
                 (QJsonArray{"summary", "start_datetime", "end_datetime"}));
        // QJsonObject keys come back sorted, so this list is alphabetical and not in declaration
        // order.
        QCOMPARE(recordNamed(records, "calendar_update_event").parametersSchema.value("properties").toObject().keys(),
                 (QStringList{"end_datetime", "event_id", "start_datetime", "summary"}));
        QCOMPARE(recordNamed(records, "gmail_draft").parametersSchema.value("required").toArray(), (QJsonArray{"to", "subject", "body"}));
        QCOMPARE(recordNamed(records, "drive_read_document").description, QStringLiteral("Read Drive document"));
    }

    // A record's execute runs its body with the client it was built with,
    // even after the list it came from is gone.
    void executeOutlivesRecords()
    {
        GoogleFixture fixture;
        fixture.server.on("GET", "/gmail/v1/users/me/messages", Response::json(QJsonObject()));
        std::function<QCoro::Task<QString>(QJsonObject)> execute;
        {
            // The inner scope destroys the list, and only the copied std::function survives.
            const AgentToolList gmail = GoogleTools::gmailRecords(fixture.api());
            execute = gmail.first().execute;
        }
        // "7" is a JSON string rather than an integer.
        const TaskOutcome<QString> outcome = awaitTask(execute(QJsonObject{{"max_results", "7"}}));
        QCOMPARE(*outcome.value, QStringLiteral("Aucun email"));
        // A count given as text counts as absent.
        QCOMPARE(fixture.server.lastRequest().query().queryItemValue("maxResults"), QStringLiteral("5"));
        // With no search words, q is still sent, as an empty value.
        QCOMPARE(fixture.server.lastRequest().query().queryItemValue("q"), QString(""));
    }

    // Google's expired-token answer renews the token once and repeats the
    // call once, with the new token, for every tool.
    void renewal_data()
    {
        // Each row gives the smallest answer that lets its tool produce a known text, so a
        // repeated call can be compared with the first.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");

        QTest::newRow("calendar_list_events") << "calendar_list_events" << QJsonObject() << "GET" << kEvents
                                              << QByteArray("{\"items\":[]}") << "Aucun événement pour cette période";
        QTest::newRow("calendar_create_event") << "calendar_create_event" << QJsonObject{{"summary", "S"}} << "POST" << kEvents
                                               << QByteArray("{\"id\":\"e\"}") << "Evenement cree : S [id:e]";
        QTest::newRow("calendar_update_event") << "calendar_update_event" << QJsonObject{{"event_id", "e"}} << "PATCH"
                                               << kEvents + "/e" << QByteArray("{}") << "Evenement mis a jour";
        // A delete answers with an empty body, which must still count as success.
        QTest::newRow("calendar_delete_event") << "calendar_delete_event" << QJsonObject{{"event_id", "e"}} << "DELETE"
                                               << kEvents + "/e" << QByteArray() << "Événement supprimé";
        QTest::newRow("gmail_list_messages") << "gmail_list_messages" << QJsonObject() << "GET" << "/gmail/v1/users/me/messages"
                                             << QByteArray("{}") << "Aucun email";
        // A message with only a snippet renders "?" as the sender and an empty subject.
        QTest::newRow("gmail_read_message") << "gmail_read_message" << QJsonObject{{"message_id", "m"}} << "GET"
                                            << "/gmail/v1/users/me/messages/m" << QByteArray("{\"snippet\":\"s\"}")
                                            << "De: ?\nObjet: \n\ns";
        QTest::newRow("gmail_draft") << "gmail_draft" << QJsonObject{{"to", "a@b.c"}} << "POST" << "/gmail/v1/users/me/drafts"
                                     << QByteArray("{}") << "Brouillon cree pour a@b.c — ouvre Gmail pour l'envoyer";
        QTest::newRow("drive_search") << "drive_search" << QJsonObject{{"query", "q"}} << "GET" << "/drive/v3/files"
                                      << QByteArray("{}") << "Aucun fichier";
        QTest::newRow("drive_list_recent") << "drive_list_recent" << QJsonObject() << "GET" << "/drive/v3/files"
                                           << QByteArray("{\"files\":[]}") << "Aucun fichier récent";
        QTest::newRow("drive_read_document") << "drive_read_document" << QJsonObject{{"file_id", "d"}} << "GET"
                                             << "/v1/documents/d" << QByteArray("{\"title\":\"T\"}") << "T";
    }

    void renewal()
    {
        QFETCH(QString, tool);
        QFETCH(QJsonObject, args);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        GoogleFixture fixture;
        fixture.renewalGives();
        // The first answer registered on the route is the expired-token 401, and the second one is
        // the 200.
        fixture.server.on(method, path, Response::reply(401, "{}", "application/json"));
        fixture.server.on(method, path, Response::reply(200, answer, "application/json"));

        const TaskOutcome<QString> outcome = awaitTask(recordNamed(GoogleTools::records(fixture.api()), tool).execute(args));
        // An empty text means no error escaped.
        QCOMPARE(thrownText(outcome.error), QString());
        QCOMPARE(*outcome.value, expected);
        // Exactly one renewal, whichever service the tool calls.
        QCOMPARE(fixture.renewals(), 1);
        const QList<FakeHttpServer::Request> calls = fixture.requestsTo(path);
        QCOMPARE(calls.size(), 2);
        // The first call carries the stored token, and the repeat carries the renewed one.
        QCOMPARE(calls.at(0).header("Authorization"), QByteArray("Bearer at-1"));
        QCOMPARE(calls.at(1).header("Authorization"), QByteArray("Bearer at-2"));
        // The repeat sends the same path and body, so nothing is rebuilt differently on the retry.
        QCOMPARE(calls.at(1).path, calls.at(0).path);
        QCOMPARE(calls.at(1).body, calls.at(0).body);
        // The renewed token replaces the stored access token.
        QCOMPARE(fixture.secrets->items.value("google_access_token"), QByteArray("at-2"));
    }

    // What escapes: a second expiry after one renewal, a failed renewal
    // (without a repeat), and any other error at once.
    void renewalLimits_data()
    {
        // The trailing 200 in each row is never reached; the calls column shows where each row
        // stops.
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("refreshStored");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("renewals");
        // A second 401 after a renewal surfaces as the expiry error, after two calls and one
        // renewal.
        QTest::newRow("expired twice") << QList<int>{401, 401, 200} << true << QStringLiteral("Token Google expire.") << 2 << 1;
        // Without a refresh token, the 401 becomes "not connected", with no renewal and no repeat.
        QTest::newRow("no refresh token") << QList<int>{401, 200} << false << QStringLiteral("Google non connecte.") << 1 << 0;
        // A 429 surfaces at once with the body in its text; no renewal is tried.
        QTest::newRow("rate limited") << QList<int>{429, 200} << true << QStringLiteral("Google erreur 429: {}") << 1 << 0;
    }

    void renewalLimits()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(bool, refreshStored);
        QFETCH(QString, error);
        QFETCH(int, calls);
        QFETCH(int, renewals);
        GoogleFixture fixture;
        fixture.renewalGives();
        // Removing the refresh token leaves renewal nothing to work with.
        if (!refreshStored)
            fixture.secrets->items.remove("google_refresh_token");
        for (int status : statuses)
            fixture.server.on("GET", "/drive/v3/files", Response::reply(status, "{}", "application/json"));

        const TaskOutcome<QString> outcome = awaitTask(GoogleTools::runDriveListRecent(QJsonObject(), fixture.api()));
        // When an error escapes, the outcome carries no value.
        QVERIFY(!outcome.value);
        QCOMPARE(thrownText(outcome.error), error);
        QCOMPARE(fixture.requestsTo("/drive/v3/files").size(), calls);
        QCOMPARE(fixture.renewals(), renewals);
    }

    // An identifier from the model is one path segment: one that would
    // reach another address (an empty one names the collection: the list,
    // or every event) is refused before anything is sent.
    void craftedIdsRefused_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("id");
        const QList<QPair<QString, QString>> tools = {{"calendar_update_event", "event_id"},
                                                      {"calendar_delete_event", "event_id"},
                                                      {"gmail_read_message", "message_id"},
                                                      {"drive_read_document", "file_id"}};
        // Four tools times seven identifiers gives 28 rows, each named "tool: id".
        for (const auto &[tool, key] : tools) {
            // The identifiers cover a parent-directory path, a slash, a query, a fragment, the two
            // dot segments, and the empty string.
            for (const QString &id : {QStringLiteral("../../users/me/settings"), QStringLiteral("abc/def"),
                                      QStringLiteral("abc?format=raw"), QStringLiteral("abc#x"), QStringLiteral(".."),
                                      QStringLiteral("."), QStringLiteral("")})
                QTest::newRow(qPrintable(tool + QLatin1String(": ") + id)) << tool << key << id;
        }
    }

    void craftedIdsRefused()
    {
        QFETCH(QString, tool);
        QFETCH(QString, key);
        QFETCH(QString, id);
        GoogleFixture fixture;
        const TaskOutcome<QString> outcome =
            awaitTask(recordNamed(GoogleTools::records(fixture.api()), tool).execute(QJsonObject{{key, id}}));
        QCOMPARE(thrownText(outcome.error), QStringLiteral("URL invalide"));
        // The refusal happens before any request, so the server counts zero.
        QCOMPARE(fixture.server.requestCount(), 0);
    }

    // Anything else is sent encoded, inside its segment.
    void idsEncoded_data()
    {
        // Encoding keeps the identifier inside one segment; for example "a%2Fb&c=d" becomes
        // "a%252Fb%26c%3Dd", because the percent itself is encoded.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("segment");
        QTest::newRow("plain") << "18c2f9a_B-1" << "18c2f9a_B-1";
        // The space becomes %20, and the accented letter becomes its two UTF-8 bytes, %C3%A9.
        QTest::newRow("space and accent") << "a b\u00e9" << "a%20b%C3%A9";
        QTest::newRow("percent and ampersand") << "a%2Fb&c=d" << "a%252Fb%26c%3Dd";
        // Dots inside an identifier pass unchanged; only "." and ".." on their own are refused.
        QTest::newRow("dots inside") << "v1.2" << "v1.2";
    }

    void idsEncoded()
    {
        QFETCH(QString, id);
        QFETCH(QString, segment);
        GoogleFixture fixture;
        // An empty JSON object answer lets the read finish without error, so only the path is
        // under test.
        fixture.server.enqueue(Response::json(QJsonObject()));
        const TaskOutcome<QString> outcome =
            awaitTask(GoogleTools::runGmailReadMessage(QJsonObject{{"message_id", id}}, fixture.api()));
        QCOMPARE(thrownText(outcome.error), QString());
        // The encoded segment is followed by the format=full query.
        QCOMPARE(fixture.server.lastRequest().path,
                 QStringLiteral("/gmail/v1/users/me/messages/") + segment + QStringLiteral("?format=full"));
    }

    void requestLayer_data()
    {
        QTest::addColumn<QString>("token"); // null: none stored
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("sent");
        // With no access token stored, the call fails before anything is sent.
        QTest::newRow("no token") << QString() << 200 << QByteArray("{}") << QStringLiteral("Google non connecte.") << 0;
        // 204 and 299 bound the success range: an empty body and a JSON array both count as
        // success.
        QTest::newRow("204 empty") << QStringLiteral("t") << 204 << QByteArray() << QString() << 1;
        QTest::newRow("299") << QStringLiteral("t") << 299 << QByteArray("[1]") << QString() << 1;
        // 300 is the first status treated as an error, and its body is quoted in the text.
        QTest::newRow("300") << QStringLiteral("t") << 300 << QByteArray("moved") << QStringLiteral("Google erreur 300: moved") << 1;
        // "<json>" is a marker row: a 200 whose body is not JSON must fail as a SystemError of
        // kind Json.
        QTest::newRow("not JSON") << QStringLiteral("t") << 200 << QByteArray("<html>") << QStringLiteral("<json>") << 1;
    }

    void requestLayer()
    {
        QFETCH(QString, token);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(int, sent);
        GoogleFixture fixture;
        if (token.isNull())
            fixture.secrets->items.remove("google_access_token");
        fixture.server.on("GET", "/drive/v3/files", Response::reply(status, body, "application/json"));

        const TaskOutcome<QString> outcome = awaitTask(fixture.api().recentFiles(10));
        // The marker row checks the error kind instead of comparing text.
        if (error == QLatin1String("<json>"))
            QCOMPARE(outcome.errorAs<SystemError>().value().kind(), SystemError::Kind::Json);
        else if (error.isNull())
            QCOMPARE(*outcome.value, QStringLiteral("Aucun fichier"));
        else
            QCOMPARE(thrownText(outcome.error), error);
        QCOMPARE(fixture.server.requestCount(), sent);
    }

    // The time limit is the client's; a test shortens it.
    void timeout()
    {
        GoogleFixture fixture;
        fixture.server.on("GET", "/drive/v3/files", Response::neverAnswer());
        // api(200ms) shortens the client's limit, and the server never answers, so the limit must
        // fire.
        const TaskOutcome<QString> outcome = awaitTask(fixture.api(200ms).recentFiles(10));
        const std::optional<SystemError> error = outcome.errorAs<SystemError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), SystemError::Kind::Network);
        // The network error's description must not include the access token.
        QVERIFY(!error->description().contains("at-1"));
    }
};

TARNEL_TEST(TstGoogleTools)
#include "tst_googletools.moc"
