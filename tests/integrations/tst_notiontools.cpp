/*
 * Checks the Notion agent tool records from notionAgentTools and the page-update runner against
 * the fake HTTP server that NotionFixture supplies. Each test builds the tool list from a
 * NotionAPI, finds a record by name, runs its execute callback through awaitTask, and then checks
 * the outcome text and the requests the server recorded. Most slots are QTest data pairs: a _data
 * method fills rows and its partner fetches the columns. The rows cover schema shape and wording,
 * how arguments are coerced into request bodies, multi-step page updates, token renewal after a
 * 401, and the cached workspace summary the agent reads.
 */
#include "NotionFixture.h"
#include "integrations/notion/NotionTools.h"
#include "integrations/notion/NotionWorkspace.h"
#include "integrations/common/ServiceErrors.h"
#include "TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using Response = FakeHttpServer::Response;

namespace {

// Text that is not a JSON object gives a null document, and object() then returns an empty
// QJsonObject. A typo in one of the literals below therefore shows up as a comparison failure, not
// a crash.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Canned search and query answer holding one page titled "Journal". The renewal rows expect search
// to render it as "1. [page] Journal (id: p1)" and the database query as "1. Journal (id: p1)".
const QJsonObject kOneResult = parse(
    R"({"results":[{"object":"page","id":"p1","properties":{"t":{"type":"title","title":[{"plain_text":"Journal"}]}}}]})");
// Canned answer to a page PATCH. The update steps read its title back, which is where "Page mise à
// jour : Journal" comes from.
const QJsonObject kUpdatedPage = parse(
    R"({"object":"page","properties":{"t":{"type":"title","title":[{"plain_text":"Journal"}]}}})");

// Linear search by name that returns a reference into the caller's list. The reference is valid
// only while that list lives, which is why the rvalue overload below is deleted.
const AgentTool &tool(const AgentToolList &tools, const QString &name)
{
    for (const AgentTool &candidate : tools) {
        if (candidate.name == name)
            return candidate;
    }
    // qFatal aborts the whole run, so a renamed tool stops the suite here and the function needs
    // no return after the loop.
    qFatal("no tool %s", qPrintable(name));
}
// The record found would live in a list that goes at the end of the
// statement: keep the list in a variable first.
const AgentTool &tool(const AgentToolList &&tools, const QString &name) = delete;

} // namespace

// The tests that only read schemas share m_network; building the records sends nothing over it.
class TstNotionTools : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_network;

private slots:
    // Row tags are the positions "0" to "5", and records() uses the current tag as the index it
    // checks, so rows must follow the registry's order. Parameter lists are alphabetical because
    // QJsonObject::keys() returns sorted keys. Required lists keep the order of the schema's
    // array.
    void records_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QStringList>("required");

        QTest::newRow("0") << "notion_search" << QStringList{"query"} << QStringList{"query"};
        QTest::newRow("1") << "notion_query_database" << QStringList{"database_id", "filter", "page_size"}
                           << QStringList{"database_id"};
        QTest::newRow("2") << "notion_get_content" << QStringList{"page_id"} << QStringList{"page_id"};
        QTest::newRow("3") << "notion_create_page" << QStringList{"content", "is_database", "parent_id", "title"}
                           << QStringList{"parent_id", "title"};
        QTest::newRow("4") << "notion_update_page" << QStringList{"content", "page_id", "properties", "title"}
                           << QStringList{"page_id"};
        QTest::newRow("5") << "notion_create_database" << QStringList{"parent_id", "properties", "title"}
                           << QStringList{"parent_id", "title"};
    }

    // The registry lists the records in this order and matches them by name.
    void records()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, parameters);
        QFETCH(QStringList, required);
        const AgentToolList tools = notionAgentTools(std::make_shared<NotionAPI>(m_network));
        QCOMPARE(tools.size(), 6);
        // The tag doubles as the list index: row "3" checks tools.at(3). A non-numeric tag would
        // give toInt() 0 and silently check the first record.
        const AgentTool &record = tools.at(QString::fromLatin1(QTest::currentDataTag()).toInt());

        QCOMPARE(record.name, name);
        QCOMPARE(record.id, name);
        QCOMPARE(record.category, QStringLiteral("notion"));
        QVERIFY(!record.description.isEmpty());
        QCOMPARE(record.parametersSchema.value("type").toString(), QStringLiteral("object"));
        const QJsonObject properties = record.parametersSchema.value("properties").toObject();
        // keys() is sorted, so the comparison also fails on any extra or missing parameter, not
        // just on order.
        QCOMPARE(properties.keys(), parameters);
        for (const QJsonValue &property : properties)
            QVERIFY(!property.toObject().value("description").toString().isEmpty());
        QStringList requiredNames;
        // The "required" array is read in schema order, unlike the sorted property keys above.
        for (const QJsonValue &value : record.parametersSchema.value("required").toArray())
            requiredNames << value.toString();
        QCOMPARE(requiredNames, required);
        // Only the presence of a callable is checked here; the other slots run it.
        QVERIFY(record.execute);
    }

    // Pins exact wording and JSON types that records() leaves open: page_size must be an integer
    // and is_database a boolean.
    void recordTexts()
    {
        const AgentToolList tools = notionAgentTools(std::make_shared<NotionAPI>(m_network));
        const AgentTool &query = tool(tools, "notion_query_database");
        QCOMPARE(query.description, QStringLiteral("Query Notion database with optional filter"));
        // Indexing a missing key anywhere in this chain yields an undefined value whose toString()
        // is empty, so a renamed property fails the comparison instead of throwing.
        QCOMPARE(query.parametersSchema["properties"]["filter"]["description"].toString(),
                 QStringLiteral("JSON filter"));
        QCOMPARE(query.parametersSchema["properties"]["page_size"]["type"].toString(), QStringLiteral("integer"));
        QCOMPARE(tool(tools, "notion_create_page").parametersSchema["properties"]["is_database"]["type"].toString(),
                 QStringLiteral("boolean"));
    }

    // Building the records reads nothing; running one without a connection
    // says so.
    void executeWithoutToken()
    {
        // A null token builds a fixture with no credentials. The tool answers with the "not
        // connected" text, and a request count of zero shows it stops before any network call.
        NotionFixture notion{QString()};
        const AgentToolList tools = notionAgentTools(notion.api);
        const TaskOutcome<QString> outcome = awaitTask(tool(tools, "notion_search").execute(QJsonObject{{"query", "x"}}));
        QCOMPARE(outcomeText(outcome), QStringLiteral("Notion non connecte."));
        QCOMPARE(notion.server().requestCount(), 0);
    }

    // Each row names a tool, the arguments handed to it, the path the single request must hit and,
    // optionally, the exact JSON body. Together the rows pin the coercion rules the tools apply to
    // loosely typed model arguments.
    void arguments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body"); // empty: not compared

        // A missing query is sent as an empty string with the default page size of 10.
        QTest::newRow("search without query") << "notion_search" << QJsonObject() << "/v1/search"
                                              << parse(R"({"query":"","page_size":10})");
        // A number where text is expected is not converted; the query goes out as "".
        QTest::newRow("search with a number as query") << "notion_search" << QJsonObject{{"query", 5}} << "/v1/search"
                                                       << parse(R"({"query":"","page_size":10})");
        // A filter given as JSON text is parsed and embedded as an object, and a numeric page_size
        // is passed through.
        QTest::newRow("query: filter and page size")
            << "notion_query_database"
            << QJsonObject{{"database_id", "db"}, {"page_size", 3}, {"filter", R"({"property":"Done","checkbox":{"equals":true}})"}}
            << "/v1/databases/db/query" << parse(R"({"page_size":3,"filter":{"property":"Done","checkbox":{"equals":true}}})");
        // "20" is text, not a number, so page_size falls back to 10. "Status=Done" does not parse
        // as JSON, so no filter key is sent at all.
        QTest::newRow("query: filter not JSON, page size as text")
            << "notion_query_database" << QJsonObject{{"database_id", "db"}, {"page_size", "20"}, {"filter", "Status=Done"}}
            << "/v1/databases/db/query" << parse(R"({"page_size":10})");
        // "[1]" parses but is an array, not an object, so it is dropped. The database id "  db\n"
        // is trimmed to "db" before it goes into the path.
        QTest::newRow("query: filter an array, id trimmed")
            << "notion_query_database" << QJsonObject{{"database_id", "  db\n"}, {"filter", "[1]"}}
            << "/v1/databases/db/query" << parse(R"({"page_size":10})");
        // Unlike the database id, the page id keeps its leading space, which appears
        // percent-encoded as %20 in the path. The body column is left empty, so only the path is
        // compared.
        QTest::newRow("content: id not trimmed") << "notion_get_content" << QJsonObject{{"page_id", " p"}}
                                                 << "/v1/blocks/%20p/children?page_size=100" << QJsonObject();
        // "true" as text is not a JSON boolean, so the page goes under a page_id parent and takes
        // a plain "title" property.
        QTest::newRow("create page: is_database as text")
            << "notion_create_page" << QJsonObject{{"parent_id", "pp"}, {"title", "T"}, {"is_database", "true"}}
            << "/v1/pages" << parse(R"({"parent":{"page_id":"pp"},"properties":{"title":[{"text":{"content":"T"}}]}})");
        // A real boolean true switches the parent to database_id and moves the title under a
        // "Name" title column. The content becomes one paragraph block among the children.
        QTest::newRow("create page in a database")
            << "notion_create_page"
            << QJsonObject{{"parent_id", "db"}, {"title", "T"}, {"is_database", true}, {"content", "texte"}}
            << "/v1/pages"
            << parse(R"({"parent":{"database_id":"db"},"properties":{"Name":{"title":[{"text":{"content":"T"}}]}},)"
                         R"("children":[{"object":"block","type":"paragraph","paragraph":{"rich_text":[{"text":{"content":"texte"}}]}}]})");
        // The properties text is parsed and merged beside the "Name" title column that the tool
        // adds itself.
        QTest::newRow("create database: properties handed on")
            << "notion_create_database" << QJsonObject{{"parent_id", "pp"}, {"title", "T"}, {"properties", R"({"N":{"number":{}}})"}}
            << "/v1/databases"
            << parse(R"({"parent":{"type":"page_id","page_id":"pp"},"title":[{"type":"text","text":{"content":"T"}}],)"
                         R"("properties":{"Name":{"title":{}},"N":{"number":{}}}})");
    }

    // Any Notion request is answered with kOneResult, so each row is only about what was sent.
    // Exactly one recorded request shows the tool made no extra lookups or retries.
    void arguments()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, arguments);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        NotionFixture notion;
        notion.server().onPrefix("*", "/v1/", Response::json(kOneResult));

        const AgentToolList tools = notionAgentTools(notion.api);
        const TaskOutcome<QString> outcome = awaitTask(tool(tools, name).execute(arguments));
        // On failure the message carries the outcome text, which usually names the service error.
        QVERIFY2(!outcome.error, qPrintable(outcomeText(outcome)));
        QCOMPARE(notion.notionRequests().size(), 1);
        QCOMPARE(notion.server().lastRequest().path, path);
        if (!body.isEmpty())
            QCOMPARE(notion.server().lastRequest().json().object(), body);
    }

    // The "sent" rows show the update order: content is appended through the blocks children
    // endpoint first, then the title PATCH, then a separate properties PATCH. The result text has
    // one line per step joined by "\n". When every optional field is missing, empty or unusable,
    // the runner sends nothing and returns the fixed "nothing to update" text.
    void updatePage_data()
    {
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QStringList>("sent"); // method and path of each request
        QTest::addColumn<QString>("text");

        const QString nothing = QStringLiteral("Aucune mise à jour effectuée (paramètres manquants)");
        QTest::newRow("page id only") << QJsonObject{{"page_id", "pg"}} << QStringList() << nothing;
        QTest::newRow("empty texts, unusable properties")
            << QJsonObject{{"page_id", "pg"}, {"content", ""}, {"title", ""}, {"properties", "{oops"}} << QStringList() << nothing;
        // Properties that parse to an array are treated like unusable properties.
        QTest::newRow("properties an array") << QJsonObject{{"page_id", "pg"}, {"properties", "[]"}} << QStringList() << nothing;
        QTest::newRow("content and title")
            << QJsonObject{{"page_id", "pg"}, {"title", "Journal"}, {"content", "- a"}}
            << QStringList{"PATCH /v1/blocks/pg/children", "PATCH /v1/pages/pg"}
            << "Contenu ajouté à la page pg\nPage mise à jour : Journal";
        QTest::newRow("all three")
            << QJsonObject{{"page_id", "pg"}, {"title", "Journal"}, {"content", "- a"},
                           {"properties", R"({"Status":{"status":{"name":"Done"}}})"}}
            << QStringList{"PATCH /v1/blocks/pg/children", "PATCH /v1/pages/pg", "PATCH /v1/pages/pg"}
            << "Contenu ajouté à la page pg\nPage mise à jour : Journal\nPage mise à jour : Journal";
    }

    void updatePage()
    {
        QFETCH(QJsonObject, arguments);
        QFETCH(QStringList, sent);
        QFETCH(QString, text);
        NotionFixture notion;
        // Only PATCH calls are scripted, which is all the update steps use.
        notion.server().onPrefix("PATCH", "/v1/", Response::json(kUpdatedPage));

        // The runner is called directly rather than through the tool record, with the arguments
        // passed as they are.
        QCOMPARE(outcomeText(awaitTask(runNotionUpdatePage(arguments, notion.api))), text);
        QStringList made;
        for (const FakeHttpServer::Request &request : notion.notionRequests())
            made << request.method + ' ' + request.path;
        QCOMPARE(made, sent);
        // With all three steps, title and properties travel in separate bodies: request 1 holds
        // only the title property and request 2 only the parsed properties.
        if (sent.size() == 3) {
            QCOMPARE(notion.notionRequests()[1].json().object(),
                     parse(R"({"properties":{"title":{"title":[{"text":{"content":"Journal"}}]}}})"));
            QCOMPARE(notion.notionRequests()[2].json().object(),
                     parse(R"({"properties":{"Status":{"status":{"name":"Done"}}}})"));
        }
    }

    // What an earlier step changed stays changed; the failing step's error
    // ends the tool.
    void updatePageStepFails()
    {
        NotionFixture notion;
        notion.server().on("PATCH", "/v1/blocks/pg/children", Response::json(QJsonObject()));
        // The content step succeeds and the title PATCH gets a 409. The outcome carries that
        // service error text.
        notion.server().on("PATCH", "/v1/pages/pg", Response::reply(409, "conflict"));

        const TaskOutcome<QString> outcome = awaitTask(
            runNotionUpdatePage(QJsonObject{{"page_id", "pg"}, {"content", "x"}, {"title", "T"}, {"properties", "{}"}}, notion.api));
        QCOMPARE(outcomeText(outcome), QStringLiteral("Notion 409: conflict"));
        // Two requests means the properties step never runs after the failed title step, and
        // nothing is undone for the content already added.
        QCOMPARE(notion.notionRequests().size(), 2);
    }

    // The statuses column is what every Notion path answers, in turn. renewalStatus is the token
    // endpoint's status. The requests column counts Notion calls apart from renewals. Example: 401
    // then a 200 renewal then 200 gives 2 requests and 1 renewal. With a failing renewal there is
    // 1 request, and the error comes from the exchange.
    void renewal_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("renewalStatus");
        QTest::addColumn<QString>("text"); // the result or the escaping error's text
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("renewals");

        const QString expired = QStringLiteral("Token Notion invalide ou permissions insuffisantes sur cette page");
        for (const char *name : {"notion_search", "notion_query_database"}) {
            const QString found = QLatin1String(name) == QLatin1String("notion_search")
                ? QStringLiteral("1. [page] Journal (id: p1)")
                : QStringLiteral("1. Journal (id: p1)");
            // Prefixes each tag with the tool name and fills the first column. It returns the
            // QTestData reference so that the row can continue with further << operands.
            auto row = [&](const char *what) -> QTestData & {
                return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(name, what))) << QString::fromLatin1(name);
            };
            row("OAuth token renewed once and repeated") << "at-old" << QList<int>{401, 200} << 200 << found << 2 << 1;
            row("repeat refused too") << "at-old" << QList<int>{401, 401} << 200 << expired << 2 << 1;
            row("renewal fails") << "at-old" << QList<int>{401, 200} << 500 << "Echange token echoue: HTTP 500: down" << 1 << 1;
            // A token in the "ntn_" form is not renewed on a 401: one request, no renewal, and the
            // permissions message.
            row("internal token not renewed") << "ntn_abc" << QList<int>{401, 200} << 200 << expired << 1 << 0;
            // A 429 is reported as "Rate limited" without any renewal attempt or repeat.
            row("rate limit not renewed") << "at-old" << QList<int>{429, 200} << 200 << "Rate limited" << 1 << 0;
        }
        // Content and title are two separate steps. Each meets its own 401, renewal and retry,
        // which adds up to 4 Notion requests and 2 renewals.
        QTest::newRow("update page: each step renewed on its own")
            << "notion_update_page" << "at-old" << QList<int>{401, 200} << 200
            << "Contenu ajouté à la page p1\nPage mise à jour : Journal" << 4 << 2;
    }

    void renewal()
    {
        QFETCH(QString, name);
        QFETCH(QString, token);
        QFETCH(QList<int>, statuses);
        QFETCH(int, renewalStatus);
        QFETCH(QString, text);
        QFETCH(int, requests);
        QFETCH(int, renewals);

        NotionFixture notion(token);
        // For a failing renewal the script is cleared before the token rule is added, so the
        // failing answer is the only one scripted for the token path.
        if (renewalStatus != 200) {
            notion.server().clearScript();
            notion.server().on("POST", notion.connection.tokenPath(), Response::reply(renewalStatus, "down"));
        }
        // Each request path answers with the scripted statuses in turn.
        for (const QString &path : {QStringLiteral("/v1/search"), QStringLiteral("/v1/databases/d1/query"),
                                    QStringLiteral("/v1/blocks/p1/children"), QStringLiteral("/v1/pages/p1")}) {
            // Each status becomes one rule for the path. 200 answers kUpdatedPage under /v1/pages
            // and kOneResult elsewhere, so a retry after a 401 gets the success.
            for (int status : statuses)
                notion.server().on("*", path, status == 200 ? Response::json(path.startsWith("/v1/pages") ? kUpdatedPage : kOneResult)
                                                            : Response::reply(status));
        }
        // One argument set serves every tool, and each tool reads only the keys it needs.
        const QJsonObject arguments{{"query", "j"}, {"database_id", "d1"}, {"page_id", "p1"}, {"content", "x"}, {"title", "T"}};

        const AgentToolList tools = notionAgentTools(notion.api);
        const TaskOutcome<QString> outcome = awaitTask(tool(tools, name).execute(arguments));
        QCOMPARE(outcomeText(outcome), text);
        QCOMPARE(notion.notionRequests().size(), requests);
        QCOMPARE(notion.renewals(), renewals);
        // After a successful renewal, the repeated request must carry the renewed token, not
        // "at-old".
        if (renewals > 0 && renewalStatus == 200)
            QCOMPARE(notion.notionRequests().last().header("Authorization"), QByteArray("Bearer at-new"));
    }

    // The agent's view: no token, no summary asked; a failed refresh is
    // swallowed and keeps the cache.
    void workspaceForTheAgent()
    {
        {
            // Both a null token and an empty one count as no token.
            NotionFixture notion{QString()};
            QVERIFY(!*awaitTask(NotionWorkspace(notion.api).hasToken()).value);
        }
        {
            NotionFixture notion{QStringLiteral("")};
            QVERIFY(!*awaitTask(NotionWorkspace(notion.api).hasToken()).value);
        }
        NotionFixture notion;
        // The cache is seeded with one page, and the summary below is built from it.
        notion.storeCache(R"([{"id":"p1","title":"Journal","objectType":"page"}])");
        // Every search answers 503, so the first refresh fails.
        notion.server().on("POST", "/v1/search", Response::reply(503, "busy"));
        auto workspace = std::make_shared<NotionWorkspace>(notion.api);
        QVERIFY(*awaitTask(workspace->hasToken()).value);
        QCOMPARE(workspace->workspaceSummary().value_or(QString()), QStringLiteral("[Workspace Notion]\nPages : Journal (id: p1)"));

        // The refresh is awaited through finished(...), and its failure produces no error for the
        // caller.
        QVERIFY(!awaitTask(finished(workspace->refreshWorkspaceCache())).error);
        // One search was tried, but the cache still holds its single entry and no refresh
        // timestamp was written.
        QCOMPARE(notion.notionRequests().size(), 1);
        QCOMPARE(notion.cache().size(), 1);
        QVERIFY(!notion.defaults->contains(NotionAPI::cacheTimestampKey));

        // Once a search succeeds, its database result replaces the cached page. The summary then
        // lists it under databases, and a positive timestamp is stored.
        notion.server().clearScript();
        notion.server().on("POST", "/v1/search", Response::json(parse(
            R"({"results":[{"object":"database","id":"d1","title":[{"plain_text":"CRM"}]}]})")));
        QVERIFY(!awaitTask(finished(workspace->refreshWorkspaceCache())).error);
        QCOMPARE(workspace->workspaceSummary().value_or(QString()), QStringLiteral("[Workspace Notion]\nBases de donnees : CRM (id: d1)"));
        QVERIFY(notion.defaults->doubleValue(NotionAPI::cacheTimestampKey) > 0);
    }
};

TARNEL_TEST(TstNotionTools)
#include "tst_notiontools.moc"
