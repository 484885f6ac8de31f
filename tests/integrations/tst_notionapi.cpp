/*
 * Runs NotionAPI against a scripted FakeHttpServer through NotionFixture. Each slot scripts
 * replies by method and path, awaits one API coroutine with awaitTask, and reads the result as
 * text through outcomeText or as a typed error through errorAs. It then inspects the requests the
 * server recorded, the fixture's renewal count and the workspace cache kept in defaults.
 * Data-driven slots pair a _data function that adds rows with a body that QFETCHes them. Each
 * slot, and each row or loop pass, builds its own fixture, so scripts, cache and renewals never
 * carry over between cases.
 */
#include "NotionFixture.h"
#include "integrations/common/ServiceErrors.h"
#include "dictation/SystemError.h"
#include "TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using Response = FakeHttpServer::Response;
using namespace std::chrono_literals;

namespace {

// Writes expected bodies as raw JSON literals. QJsonDocument::object() yields an empty object for
// invalid text or a top-level array.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Builds one search hit shaped like a page whose title property holds a single run. For 3 it
// yields id "p3" and title "Page 3", which is what numberedLines(3) expects.
QJsonObject pageResult(int number)
{
    return QJsonObject{
        {"object", "page"},
        {"id", QStringLiteral("p%1").arg(number)},
        {"properties",
         QJsonObject{{"title", QJsonObject{{"type", "title"},
                                           {"title", QJsonArray{QJsonObject{{"plain_text", QStringLiteral("Page %1").arg(number)}}}}}}}}};
}

// Hits are numbered from 1. A count of 0 gives an empty results array, which search renders as
// "Aucun résultat".
QJsonObject results(int count, bool hasMore)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(pageResult(i));
    return QJsonObject{{"object", "list"}, {"results", list}, {"has_more", hasMore}};
}

// Builds the expected rendering of results(count), joined by newlines with no trailing one. arg()
// fills every %1 with the same number, so for 2 the text is "1. [page] Page 1 (id: p1)\n2. [page]
// Page 2 (id: p2)".
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("%1. [page] Page %1 (id: p%1)").arg(i);
    return lines.join('\n');
}

using Operation = std::function<QCoro::Task<QString>(NotionAPI &)>;

} // namespace

// Lets QTest::addColumn<Operation> and QFETCH store the std::function in test rows.
Q_DECLARE_METATYPE(Operation)

class TstNotionAPI : public QObject
{
    Q_OBJECT

private slots:
    // Checks the wire format of one POST and one GET: bearer token, version header, body and query
    // string, and that only the POST carries a JSON Content-Type.
    void requestShape()
    {
        NotionFixture notion;
        // Both replies hold no results, so search gives "Aucun résultat" and content gives "Page
        // vide".
        notion.server().on("POST", "/v1/search", Response::json(results(0, false)));
        notion.server().on("GET", "/v1/blocks/b-1/children", Response::json(QJsonObject{{"results", QJsonArray{}}}));

        QCOMPARE(outcomeText(awaitTask(notion.api->search("réunion", 1, QStringLiteral("database")))),
                 QStringLiteral("Aucun résultat"));
        QCOMPARE(outcomeText(awaitTask(notion.api->getPageContent("b-1"))), QStringLiteral("Page vide"));

        const QList<FakeHttpServer::Request> sent = notion.notionRequests();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].method, QStringLiteral("POST"));
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer at-old"));
        QCOMPARE(sent[0].header("Notion-Version"), QByteArray("2022-06-28"));
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
        // QJsonObject equality ignores key order, so the literal's order need not match what the
        // API wrote. A filter value passed to search is sent as {"property":"object","value":...}.
        QCOMPARE(sent[0].json().object(),
                 parse(R"({"query":"réunion","page_size":1,"filter":{"value":"database","property":"object"}})"));
        QCOMPARE(sent[1].method, QStringLiteral("GET"));
        // The recorded path includes the query string: page content is always asked for in pages
        // of 100 here.
        QCOMPARE(sent[1].path, QStringLiteral("/v1/blocks/b-1/children?page_size=100"));
        QCOMPARE(sent[1].header("Notion-Version"), QByteArray("2022-06-28"));
        QVERIFY(!sent[1].hasHeader("Content-Type"));
    }

    // Maps each error reply to the message the caller sees.
    void failures_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<QString>("description");

        const QByteArray longBody(300, 'e');
        // A 401 gives a fixed message; the reply body is not shown.
        QTest::newRow("401") << Response::reply(401, "nope") << "Token Notion invalide ou permissions insuffisantes sur cette page";
        // The Retry-After value is shown in seconds, in parentheses.
        QTest::newRow("429 with Retry-After") << Response::reply(429).withHeader("Retry-After", "30") << "Rate limited (30s)";
        QTest::newRow("429 without") << Response::reply(429) << "Rate limited";
        // A 300-byte body is cut to its first 200 characters after the "Notion 400: " prefix.
        QTest::newRow("400, body cut") << Response::reply(400, longBody) << "Notion 400: " + QString(200, 'e');
        // A body that is not UTF-8 leaves nothing after the prefix.
        QTest::newRow("500, body not UTF-8") << Response::reply(500, "\xff\xfe") << "Notion 500: ";
    }

    // A 429 is reported, never waited out or repeated; no status starts a
    // renewal here (search is renewed by its callers).
    void failures()
    {
        QFETCH(Response, answer);
        QFETCH(QString, description);
        NotionFixture notion;
        notion.server().on("POST", "/v1/search", answer);

        const TaskOutcome<QString> outcome = awaitTask(notion.api->search("x", 10, std::nullopt));
        QVERIFY(outcome.errorAs<NotionError>());
        QCOMPARE(outcomeText(outcome), description);
        // Exactly one request: the error is returned without a second attempt.
        QCOMPARE(notion.notionRequests().size(), 1);
        QCOMPARE(notion.renewals(), 0);
    }

    // Each reply has status 200 but its body is not a JSON object.
    void answersThatAreNoObject()
    {
        NotionFixture notion;
        notion.server().on("POST", "/v1/search", Response::reply(200, "<html>", "text/html"));
        notion.server().on("GET", "/v1/blocks/b/children", Response::json(QJsonArray{1, 2}));
        notion.server().on("POST", "/v1/databases/d/query", Response::reply(200, ""));

        const TaskOutcome<QString> notJson = awaitTask(notion.api->search("x", 10, std::nullopt));
        // An HTML body cannot be parsed and surfaces as a SystemError of kind Json, not as a
        // NotionError.
        QVERIFY(notJson.errorAs<SystemError>());
        QCOMPARE(notJson.errorAs<SystemError>()->kind(), SystemError::Kind::Json);
        // A top-level JSON array is not an error for page content; it reads as "Aucun contenu",
        // unlike "Page vide" for an object with an empty results list.
        QCOMPARE(outcomeText(awaitTask(notion.api->getPageContent("b"))), QStringLiteral("Aucun contenu"));
        // sendDatabaseQuery is called directly. An empty body gives a Json error there too.
        QCOMPARE(awaitTask(notion.api->sendDatabaseQuery("d", std::nullopt, 10)).errorAs<SystemError>()->kind(),
                 SystemError::Kind::Json);
    }

    void timeOut()
    {
        // The second fixture argument is a 200 ms request timeout. neverAnswer means the request
        // can only end by that timeout, which is reported as a Network error.
        NotionFixture notion(QStringLiteral("at-old"), 200ms);
        notion.server().on("POST", "/v1/search", Response::neverAnswer());
        const TaskOutcome<QString> outcome = awaitTask(notion.api->search("x", 10, std::nullopt));
        QCOMPARE(outcome.errorAs<SystemError>()->kind(), SystemError::Kind::Network);
    }

    // One row per public call that talks to Notion, seven in all, each with throwaway arguments.
    void everyOperationNeedsAToken_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("search") << Operation([](NotionAPI &api) { return api.search("", 1, std::nullopt); });
        QTest::newRow("content") << Operation([](NotionAPI &api) { return api.getPageContent("p"); });
        QTest::newRow("create page") << Operation([](NotionAPI &api) { return api.createPage("p", "t", "x", false); });
        QTest::newRow("update") << Operation([](NotionAPI &api) { return api.updatePageProperties("p", {}); });
        QTest::newRow("append") << Operation([](NotionAPI &api) { return api.appendBlocks("p", "x"); });
        QTest::newRow("create database") << Operation([](NotionAPI &api) { return api.createDatabase("p", "t", {}); });
        QTest::newRow("query") << Operation([](NotionAPI &api) { return api.queryDatabase("d", {}, 10); });
    }

    void everyOperationNeedsAToken()
    {
        QFETCH(Operation, operation);
        // A null token. Every call must fail with NoToken before any request reaches the server.
        NotionFixture notion{QString()};

        const TaskOutcome<QString> outcome = awaitTask(operation(*notion.api));
        QCOMPARE(outcome.errorAs<NotionError>()->kind(), NotionError::Kind::NoToken);
        QCOMPARE(outcomeText(outcome), QStringLiteral("Notion non connecte."));
        QCOMPARE(notion.server().requestCount(), 0);
    }

    // Identifiers come from the model: one that could step out of its path
    // segment is refused before anything is sent.
    void craftedIdentifiers_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("sentPath"); // empty: refused

        QTest::newRow("plain") << "1a2b-3c" << "/v1/blocks/1a2b-3c/children";
        // A space is percent-encoded.
        QTest::newRow("space encoded") << "a b" << "/v1/blocks/a%20b/children";
        // An existing percent sign is encoded as %25, so "a%2Fb" can never be decoded into a slash
        // by the server.
        QTest::newRow("percent encoded") << "a%2Fb" << "/v1/blocks/a%252Fb/children";
        // Each refused row holds a slash, a dot segment, '?', '#', a backslash, or nothing at all.
        QTest::newRow("slash") << "x/../../users" << QString();
        QTest::newRow("dot dot") << ".." << QString();
        QTest::newRow("dot") << "." << QString();
        QTest::newRow("query") << "x?page_size=1" << QString();
        QTest::newRow("fragment") << "x#y" << QString();
        QTest::newRow("backslash") << "x\\y" << QString();
        QTest::newRow("empty") << "" << QString();
    }

    void craftedIdentifiers()
    {
        QFETCH(QString, id);
        QFETCH(QString, sentPath);
        NotionFixture notion;
        // One catch-all reply for any method under /v1/, so every accepted identifier gets an
        // empty result.
        notion.server().onPrefix("*", "/v1/", Response::json(QJsonObject{{"results", QJsonArray{}}}));

        // All four calls that take an identifier run for every row.
        const QList<TaskOutcome<QString>> outcomes{
            awaitTask(notion.api->getPageContent(id)), awaitTask(notion.api->appendBlocks(id, "x")),
            awaitTask(notion.api->updatePageProperties(id, {})), awaitTask(notion.api->queryDatabase(id, {}, 10))};
        // For a refused identifier, every call fails with InvalidURL and nothing at all is sent.
        if (sentPath.isEmpty()) {
            for (const TaskOutcome<QString> &outcome : outcomes)
                QCOMPARE(outcome.errorAs<NotionError>()->kind(), NotionError::Kind::InvalidURL);
            QCOMPARE(notion.server().requestCount(), 0);
            return;
        }
        for (const TaskOutcome<QString> &outcome : outcomes)
            QVERIFY(!outcome.error);
        QCOMPARE(notion.notionRequests().size(), 4);
        // Index 1 is appendBlocks. Its path has no query string, unlike getPageContent's, so it
        // can be compared with sentPath as is.
        QCOMPARE(notion.notionRequests()[1].path, sentPath);
    }

    void searchResults_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("text");

        QTest::newRow("two results") << results(2, false) << numberedLines(2);
        QTest::newRow("more available") << results(3, true) << numberedLines(3) + "\n... (plus de résultats disponibles)";
        // Twenty-five hits are shown as ten lines, then the more-results line.
        QTest::newRow("25 results, at most 10 lines") << results(25, true)
                                                      << numberedLines(10) + "\n... (plus de résultats disponibles)";
        // has_more as the string "true" is not taken as true, so no more-results line is added.
        QTest::newRow("has_more as text") << [] { QJsonObject a = results(1, false); a["has_more"] = "true"; return a; }()
                                          << numberedLines(1);
        // Missing fields fall back: object type to [unknown], title to "(sans titre)", id to an
        // empty string.
        QTest::newRow("no object, no title, no id")
            << QJsonObject{{"results", QJsonArray{QJsonObject{{"properties", QJsonObject{}}}}}} << "1. [unknown] (sans titre) (id: )";
        // A database's title comes from its top-level title array, not from properties.
        QTest::newRow("database title") << parse(R"({"results":[{"object":"database","id":"d1","title":[{"plain_text":"CRM"}]}]})")
                                        << "1. [database] CRM (id: d1)";
        QTest::newRow("empty") << results(0, false) << "Aucun résultat";
        QTest::newRow("no results member") << QJsonObject{{"object", "list"}} << "Aucun résultat";
        // One result that is not an object turns the whole answer into "Aucun résultat", although
        // the first entry is a valid page.
        QTest::newRow("a result that is no object") << parse(R"({"results":[{"object":"page"},3]})") << "Aucun résultat";
    }

    void searchResults()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, text);
        NotionFixture notion;
        notion.server().on("POST", "/v1/search", Response::json(answer));
        QCOMPARE(outcomeText(awaitTask(notion.api->search("q", 50, std::nullopt))), text);
        // With no filter the body holds only query and page_size, and the size is passed through
        // unchanged.
        QCOMPARE(notion.server().lastRequest().json().object(), parse(R"({"query":"q","page_size":50})"));
    }

    void pageContent()
    {
        NotionFixture notion;
        // A toggle with children (not fetched), an image and an empty
        // paragraph among the text blocks.
        notion.server().on("GET", "/v1/blocks/p/children", Response::json(parse(R"({"results":[)"
            R"({"type":"heading_2","heading_2":{"rich_text":[{"plain_text":"Courses"}]}},)"
            R"({"type":"toggle","has_children":true,"toggle":{"rich_text":[{"plain_text":"Détails"}]}},)"
            R"({"type":"to_do","to_do":{"checked":true,"rich_text":[{"plain_text":"pain"}]}},)"
            R"({"type":"paragraph","paragraph":{"rich_text":[]}},)"
            R"({"type":"image","image":{"type":"external","external":{"url":"https://x/y.png"}}},)"
            R"({"type":"synced_block"}],)"
            R"("has_more":true,"next_cursor":"c"})")));

        // Expected rendering: the toggle's own text is shown but its children are not fetched, the
        // checked to-do becomes "[x] pain" and the image becomes "[image]". The empty paragraph
        // and the synced_block, which has no content object, add no line.
        QCOMPARE(outcomeText(awaitTask(notion.api->getPageContent("p"))),
                 QStringLiteral("Courses\nDétails\n[x] pain\n[image]"));
        // has_more and next_cursor do not trigger a second page request.
        QCOMPARE(notion.notionRequests().size(), 1);
    }

    void createPage_data()
    {
        QTest::addColumn<bool>("isDatabase");
        QTest::addColumn<std::optional<QString>>("content");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("text");

        const QJsonObject created{{"object", "page"}, {"id", "new-1"}, {"url", "https://www.notion.so/new-1"}};
        // Under a page, the title goes under a "title" property and the markdown content becomes
        // child blocks.
        QTest::newRow("under a page, with content")
            << false << std::optional<QString>("## A\n- b") << created
            << parse(R"({"parent":{"page_id":"parent-1"},)"
                         R"("properties":{"title":[{"text":{"content":"Idées"}}]},)"
                         R"("children":[{"object":"block","type":"heading_2","heading_2":{"rich_text":[{"text":{"content":"A"}}]}},)"
                                     R"({"object":"block","type":"bulleted_list_item","bulleted_list_item":{"rich_text":[{"text":{"content":"b"}}]}}]})")
            << "Page créée : Idées (id: new-1, url: https://www.notion.so/new-1)";
        // Under a database, the parent key is database_id and the title goes under the "Name"
        // property.
        QTest::newRow("under a database, no content")
            << true << std::optional<QString>() << created
            << parse(R"({"parent":{"database_id":"parent-1"},"properties":{"Name":{"title":[{"text":{"content":"Idées"}}]}}})")
            << "Page créée : Idées (id: new-1, url: https://www.notion.so/new-1)";
        // Empty content sends no children key at all.
        QTest::newRow("empty content sends no children")
            << false << std::optional<QString>("") << created
            << parse(R"({"parent":{"page_id":"parent-1"},"properties":{"title":[{"text":{"content":"Idées"}}]}})")
            << "Page créée : Idées (id: new-1, url: https://www.notion.so/new-1)";
        // Whitespace-only content still sends children, as an empty list. The empty reply makes
        // the message read id "unknown" and an empty url.
        QTest::newRow("blank content sends an empty list")
            << false << std::optional<QString>("\n \n") << QJsonObject()
            << parse(R"({"parent":{"page_id":"parent-1"},"properties":{"title":[{"text":{"content":"Idées"}}]},"children":[]})")
            << "Page créée : Idées (id: unknown, url: )";
    }

    void createPage()
    {
        QFETCH(bool, isDatabase);
        QFETCH(std::optional<QString>, content);
        QFETCH(QJsonObject, answer);
        QFETCH(QJsonObject, body);
        QFETCH(QString, text);
        NotionFixture notion;
        notion.server().on("POST", "/v1/pages", Response::json(answer));

        QCOMPARE(outcomeText(awaitTask(notion.api->createPage("parent-1", "Idées", content, isDatabase))), text);
        QCOMPARE(notion.server().lastRequest().json().object(), body);
        // The new page joins the cache under the id from the reply, or "unknown" when the reply
        // has none. It is always typed "page", even under a database.
        const QString id = answer.isEmpty() ? QStringLiteral("unknown") : QStringLiteral("new-1");
        QCOMPARE(notion.cache(), (QJsonArray{QJsonObject{{"id", id}, {"title", "Idées"}, {"objectType", "page"}}}));
    }

    void updates()
    {
        NotionFixture notion;
        notion.server().on("PATCH", "/v1/pages/pg", Response::json(parse(
            R"({"object":"page","properties":{"Nom":{"type":"title","title":[{"plain_text":"Nouveau"}]}}})")));
        notion.server().on("PATCH", "/v1/blocks/pg/children", Response::json(QJsonObject{{"results", QJsonArray{}}}));

        const QJsonObject properties = parse(R"({"Status":{"status":{"name":"Done"}}})");
        // The confirmation takes the new title from the reply's title-typed property, here "Nom".
        QCOMPARE(outcomeText(awaitTask(notion.api->updatePageProperties("pg", properties))),
                 QStringLiteral("Page mise à jour : Nouveau"));
        // The given properties are sent wrapped unchanged under a "properties" key.
        QCOMPARE(notion.server().lastRequest().json().object(), (QJsonObject{{"properties", properties}}));

        // The markdown "[ ] lait" becomes an unchecked to_do block, and the confirmation names the
        // page id.
        QCOMPARE(outcomeText(awaitTask(notion.api->appendBlocks("pg", "[ ] lait"))),
                 QStringLiteral("Contenu ajouté à la page pg"));
        QCOMPARE(notion.server().lastRequest().method, QStringLiteral("PATCH"));
        QCOMPARE(notion.server().lastRequest().json().object(),
                 parse(R"({"children":[{"object":"block","type":"to_do","to_do":{"rich_text":[{"text":{"content":"lait"}}],"checked":false}}]})"));

        // An empty text still sends its (empty) list.
        QVERIFY(!awaitTask(notion.api->appendBlocks("pg", "")).error);
        QCOMPARE(notion.server().lastRequest().json().object(), parse(R"({"children":[]})"));
    }

    void createDatabase_data()
    {
        QTest::addColumn<std::optional<QString>>("properties");
        QTest::addColumn<QJsonObject>("columns");

        // With no properties, the database gets a single title column called Name.
        QTest::newRow("none") << std::optional<QString>() << parse(R"({"Name":{"title":{}}})");
        // Given columns are merged with the default Name column.
        QTest::newRow("merged") << std::optional<QString>(R"({"Priorité":{"number":{}}})")
                                << parse(R"({"Name":{"title":{}},"Priorité":{"number":{}}})");
        // A given Name column replaces the default one.
        QTest::newRow("Name replaced") << std::optional<QString>(R"({"Name":{"rich_text":{}}})")
                                       << parse(R"({"Name":{"rich_text":{}}})");
        // Text that is invalid JSON or not a JSON object is dropped silently; only the default
        // column is sent.
        QTest::newRow("invalid JSON ignored") << std::optional<QString>("{Status: select") << parse(R"({"Name":{"title":{}}})");
        QTest::newRow("array ignored") << std::optional<QString>("[1]") << parse(R"({"Name":{"title":{}}})");
    }

    void createDatabase()
    {
        QFETCH(std::optional<QString>, properties);
        QFETCH(QJsonObject, columns);
        NotionFixture notion;
        notion.server().on("POST", "/v1/databases", Response::json(QJsonObject{{"object", "database"}, {"id", "db-9"}}));

        QCOMPARE(outcomeText(awaitTask(notion.api->createDatabase("pg", "Suivi", properties))),
                 QStringLiteral("Base de donnees creee : Suivi [id:db-9]"));
        // The parent carries an explicit "type" next to page_id, and the title is one text run.
        QJsonObject expected = parse(R"({"parent":{"type":"page_id","page_id":"pg"},)"
                                         R"("title":[{"type":"text","text":{"content":"Suivi"}}]})");
        expected.insert("properties", columns);
        QCOMPARE(notion.server().lastRequest().json().object(), expected);
        QCOMPARE(notion.cache(), QJsonArray()); // databases join the cache at its next refresh only
    }

    void queries_data()
    {
        QTest::addColumn<std::optional<QJsonObject>>("filter");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("text");

        const QJsonObject rows = parse(R"({"results":[)"
            R"({"id":"r1","properties":{"Nom":{"type":"title","title":[{"plain_text":"Devis"}]},)"
                                     R"("Status":{"type":"status","status":{"name":"Envoyé"}}}},)"
            R"({"id":"r2","properties":{"Nom":{"type":"title","title":[{"plain_text":"Relance"}]}}}],)"
            R"("has_more":true})");
        const QJsonObject filter = parse(R"({"property":"Status","status":{"equals":"Envoyé"}})");
        // Each row shows its title and id. Its other properties follow on a line indented by three
        // spaces. A row holding only a title gets no such line, and has_more adds the final line.
        QTest::newRow("with filter") << std::optional(filter) << rows
                                     << "1. Devis (id: r1)\n   Status: Envoyé\n2. Relance (id: r2)\n... (plus de résultats disponibles)";
        // An empty results list has its own message, which differs from the one for a reply with
        // no results member at all.
        QTest::newRow("no filter, no rows") << std::optional<QJsonObject>() << parse(R"({"results":[]})")
                                            << "Aucun résultat dans cette base";
        QTest::newRow("no results member") << std::optional<QJsonObject>() << QJsonObject() << "Aucun résultat";
    }

    void queries()
    {
        QFETCH(std::optional<QJsonObject>, filter);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, text);
        NotionFixture notion;
        notion.server().on("POST", "/v1/databases/db-1/query", Response::json(answer));

        // The identifier's surrounding whitespace and newline are dropped, so the request goes to
        // /v1/databases/db-1/query.
        QCOMPARE(outcomeText(awaitTask(notion.api->queryDatabase(" db-1\n", filter, 25))), text);
        // page_size is always sent; filter only when one is given.
        QJsonObject body{{"page_size", 25}};
        if (filter)
            body.insert("filter", *filter);
        QCOMPARE(notion.server().lastRequest().json().object(), body);
    }

    // The database query and the cache refresh renew an OAuth token once by
    // themselves; an internal integration's token is never renewed.
    void clientRenewal_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("renewals");

        // requests counts Notion calls; renewals counts token renewals.
        QTest::newRow("OAuth: 401, renewed, repeated") << "at-old" << QList<int>{401, 200} << true << 2 << 1;
        QTest::newRow("OAuth: 401 twice") << "at-old" << QList<int>{401, 401} << false << 2 << 1;
        // Tokens such as ntn_123 and secret_123 are never renewed, so the first 401 ends the call.
        QTest::newRow("internal token") << "ntn_123" << QList<int>{401, 200} << false << 1 << 0;
        QTest::newRow("older internal token") << "secret_123" << QList<int>{401, 200} << false << 1 << 0;
        // A 429 is neither renewed nor repeated.
        QTest::newRow("429 is not renewed") << "at-old" << QList<int>{429, 200} << false << 1 << 0;
    }

    void clientRenewal()
    {
        QFETCH(QString, token);
        QFETCH(QList<int>, statuses);
        QFETCH(bool, succeeds);
        QFETCH(int, requests);
        QFETCH(int, renewals);

        // Each row runs twice: once through queryDatabase and once through refreshCache, which
        // searches /v1/search.
        for (const bool refresh : {false, true}) {
            NotionFixture notion(token);
            const QString path = refresh ? QStringLiteral("/v1/search") : QStringLiteral("/v1/databases/d/query");
            // The statuses are scripted on the same path in turn. The rows rely on the first
            // request getting the first status and a repeat getting the second.
            for (int status : statuses)
                notion.server().on("POST", path, status == 200 ? Response::json(results(1, false)) : Response::reply(status));

            const QString text = refresh ? outcomeText(notion.refreshCache())
                                         : outcomeText(awaitTask(notion.api->queryDatabase("d", {}, 10)));
            QCOMPARE(notion.notionRequests().size(), requests);
            QCOMPARE(notion.renewals(), renewals);
            if (!succeeds) {
                // A failure reports the token or rate-limit message and leaves the cache empty.
                QVERIFY(text.startsWith("Token Notion") || text.startsWith("Rate limited"));
                QCOMPARE(notion.cache(), QJsonArray());
                continue;
            }
            // The repeated request carries the renewed token, not the one it started with.
            QCOMPARE(notion.notionRequests().last().header("Authorization"), QByteArray("Bearer at-new"));
            if (refresh)
                QCOMPARE(notion.cache().size(), 1);
            else
                QCOMPARE(text, QStringLiteral("1. Page 1 (id: p1)"));
        }
    }

    void cacheRefresh()
    {
        NotionFixture notion;
        // The seeded entry must vanish: a successful refresh replaces the whole cache.
        notion.storeCache(R"([{"id":"old","title":"Ancienne","objectType":"page"}])");
        // The page without a title (p2) and the database with an empty title (d1) are dropped, so
        // only p1 and d2 are kept.
        notion.server().on("POST", "/v1/search", Response::json(parse(R"({"results":[)"
            R"({"object":"page","id":"p1","properties":{"title":{"type":"title","title":[{"plain_text":"Journal"}]}}},)"
            R"({"object":"page","id":"p2","properties":{}},)"
            R"({"object":"database","id":"d1","title":[{"plain_text":""}]},)"
            R"({"object":"database","id":"d2","title":[{"plain_text":"Contacts"}]}]})")));

        // The timestamp, in seconds, must fall between the start and one second after the end,
        // which allows for a second boundary being crossed.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(outcomeText(notion.refreshCache()), QStringLiteral("<done>"));
        // A refresh searches with an empty query and a page size of 50.
        QCOMPARE(notion.server().lastRequest().json().object(), parse(R"({"query":"","page_size":50})"));
        QCOMPARE(notion.cache(), QJsonDocument::fromJson(R"([{"id":"p1","title":"Journal","objectType":"page"},)"
                                                             R"({"id":"d2","title":"Contacts","objectType":"database"}])").array());
        const double stamp = notion.defaults->doubleValue(NotionAPI::cacheTimestampKey);
        QVERIFY(stamp >= double(before) && stamp <= double(QDateTime::currentSecsSinceEpoch() + 1));

        // A failed refresh leaves both as they were.
        notion.server().clearScript();
        notion.server().on("POST", "/v1/search", Response::reply(500, "down"));
        // The error text is returned, while the cache and timestamp below stay as they were.
        QCOMPARE(outcomeText(notion.refreshCache()), QStringLiteral("Notion 500: down"));
        QCOMPARE(notion.cache().size(), 2);
        QCOMPARE(notion.defaults->doubleValue(NotionAPI::cacheTimestampKey), stamp);
    }

    void cacheRefreshWithoutToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("none") << QString();
        QTest::newRow("empty") << QStringLiteral("");
    }

    // Null and empty tokens both skip the refresh: it still reports "<done>", sends nothing and
    // writes neither key.
    void cacheRefreshWithoutToken()
    {
        QFETCH(QString, token);
        NotionFixture notion(token);
        QCOMPARE(outcomeText(notion.refreshCache()), QStringLiteral("<done>"));
        QCOMPARE(notion.server().requestCount(), 0);
        QVERIFY(!notion.defaults->contains(NotionAPI::cacheKey));
        QVERIFY(!notion.defaults->contains(NotionAPI::cacheTimestampKey));
    }

    void cacheExtended()
    {
        NotionFixture notion;
        // A preset timestamp that adding entries must leave unchanged.
        notion.defaults->setValue(NotionAPI::cacheTimestampKey, 1000.0);
        notion.api->addToWorkspaceCache("p1", "Journal", "page");
        // An id already cached keeps its first title, so "Renommé" is ignored.
        notion.api->addToWorkspaceCache("p1", "Renommé", "page");
        notion.api->addToWorkspaceCache("d1", "CRM", "database");
        QCOMPARE(notion.cache(), QJsonDocument::fromJson(R"([{"id":"p1","title":"Journal","objectType":"page"},)"
                                                             R"({"id":"d1","title":"CRM","objectType":"database"}])").array());
        QCOMPARE(notion.defaults->doubleValue(NotionAPI::cacheTimestampKey), 1000.0);

        // A stored entry lacking objectType is gone once the cache is extended, leaving only the
        // new entry.
        notion.storeCache(R"([{"id":"x","title":"sans type"}])");
        notion.api->addToWorkspaceCache("p2", "Neuve", "page");
        QCOMPARE(notion.cache(), QJsonDocument::fromJson(R"([{"id":"p2","title":"Neuve","objectType":"page"}])").array());
    }

    void summary_data()
    {
        QTest::addColumn<QByteArray>("cache"); // empty: none stored
        QTest::addColumn<QString>("summary"); // null: none

        // Pages are listed in cache order, then databases. Any other object type is left out.
        QTest::newRow("pages and databases")
            << QByteArray(R"([{"id":"p1","title":"Journal","objectType":"page"},{"id":"d1","title":"CRM","objectType":"database"},)"
                              R"({"id":"p2","title":"Idées","objectType":"page"},{"id":"w","title":"W","objectType":"workspace"}])")
            << "[Workspace Notion]\nPages : Journal (id: p1), Idées (id: p2)\nBases de donnees : CRM (id: d1)";
        QTest::newRow("databases only") << QByteArray(R"([{"id":"d1","title":"CRM","objectType":"database"}])")
                                        << "[Workspace Notion]\nBases de donnees : CRM (id: d1)";
        // When only other types are cached, the header stands alone.
        QTest::newRow("other types only") << QByteArray(R"([{"id":"x","title":"X","objectType":"block"}])")
                                          << "[Workspace Notion]";
        // An empty list, a stored value that is not an array, or no stored cache all give no
        // summary.
        QTest::newRow("empty list") << QByteArray("[]") << QString();
        QTest::newRow("unreadable") << QByteArray("{\"id\":1}") << QString();
        QTest::newRow("none") << QByteArray() << QString();
    }

    void summary()
    {
        QFETCH(QByteArray, cache);
        QFETCH(QString, summary);
        NotionFixture notion;
        if (!cache.isEmpty())
            notion.storeCache(cache);
        const std::optional<QString> found = notion.api->workspaceSummary();
        QCOMPARE(found.has_value(), !summary.isNull());
        if (found)
            QCOMPARE(*found, summary);
        // The summary is built from the stored cache alone; no request is sent.
        QCOMPARE(notion.server().requestCount(), 0);
    }
};

TARNEL_TEST(TstNotionAPI)
#include "tst_notionapi.moc"
