/*
 * Defines the agent's Notion tool bodies and the records that register them. Each body reads its
 * arguments from the model's JSON and copies them into a lambda. It hands that lambda to the
 * client under the renewal rule, then awaits one stored task at a time. Every record captures the
 * same shared client, which therefore lives as long as the records that hold it. The update tool
 * chains up to three client calls and joins their answers line by line.
 */
#include "integrations/notion/NotionTools.h"

#include "agent/AgentToolRecords.h"
#include "integrations/common/JsonRead.h"
#include "integrations/notion/NotionAPI.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace {

constexpr int searchPageSize = 10;
constexpr qint64 defaultQueryPageSize = 10;
const QString kNothingToUpdate = QStringLiteral("Aucune mise à jour effectuée (paramètres manquants)");

// A non-empty text holding a JSON object; anything else is no value.
std::optional<QJsonObject> objectArgument(const QJsonObject &args, const QString &key)
{
    // The model sends JSON as a string. Text that does not parse, or parses to an array or scalar,
    // counts as absent; "{}" gives an empty object, which counts as given.
    const QString text = JsonRead::text(args, key);
    if (text.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// One client call under the renewal rule. The bodies keep the task in a
// variable and await only that: GCC 12 destroys the temporaries of an await
// expression twice when the awaited call throws, so no temporary may live
// across a suspension.
QCoro::Task<QString> renewed(const std::shared_ptr<NotionAPI> &api, std::function<QCoro::Task<QString>()> call)
{
    // Without an OAuth helper the client runs the call once, so internal-integration tokens are
    // never renewed.
    return api->withRenewal<QString>(std::move(call));
}

using Body = QCoro::Task<QString> (*)(QJsonObject, std::shared_ptr<NotionAPI>);

AgentTool record(const char *name, Body body, std::shared_ptr<NotionAPI> api)
{
    // Both the function pointer and the shared client are captured by value, so each invocation
    // reuses the same client and keeps it alive.
    return AgentToolRecords::record(QString::fromLatin1(name),
                                    [body, api](QJsonObject arguments) { return body(std::move(arguments), api); });
}

} // namespace

QCoro::Task<QString> runNotionSearch(QJsonObject args, std::shared_ptr<NotionAPI> api)
{
    const QString query = JsonRead::text(args, QStringLiteral("query"));
    // The lambda holds copies of its arguments, so a repeat after renewal sends the same query.
    // The page size is fixed at 10 and there is no object-type filter; an empty or absent query is
    // sent as is.
    QCoro::Task<QString> pending = renewed(api, [api, query] { return api->search(query, searchPageSize, std::nullopt); });
    co_return co_await std::move(pending);
}

QCoro::Task<QString> runNotionQueryDatabase(QJsonObject args, std::shared_ptr<NotionAPI> api)
{
    const QString databaseId = JsonRead::text(args, QStringLiteral("database_id"));
    // Falls back to 10 when page_size is absent; any other number is passed on unchanged.
    const qint64 pageSize = JsonRead::integer(args, QStringLiteral("page_size"), defaultQueryPageSize);
    // A filter that is not a JSON object text leaves the query unfiltered instead of failing the
    // tool.
    const std::optional<QJsonObject> filter = objectArgument(args, QStringLiteral("filter"));
    // The client renews and repeats this one itself.
    QCoro::Task<QString> pending = api->queryDatabase(databaseId, filter, pageSize);
    co_return co_await std::move(pending);
}

QCoro::Task<QString> runNotionGetContent(QJsonObject args, std::shared_ptr<NotionAPI> api)
{
    const QString pageId = JsonRead::text(args, QStringLiteral("page_id"));
    QCoro::Task<QString> pending = renewed(api, [api, pageId] { return api->getPageContent(pageId); });
    co_return co_await std::move(pending);
}

QCoro::Task<QString> runNotionCreatePage(QJsonObject args, std::shared_ptr<NotionAPI> api)
{
    const QString parentId = JsonRead::text(args, QStringLiteral("parent_id"));
    const QString title = JsonRead::text(args, QStringLiteral("title"));
    // Kept optional so that an absent content and an empty one stay distinct for createPage.
    const std::optional<QString> content = JsonRead::optionalText(args, QStringLiteral("content"));
    const bool isDatabase = JsonRead::boolean(args, QStringLiteral("is_database"), false);
    QCoro::Task<QString> pending = renewed(api, [api, parentId, title, content, isDatabase] {
        return api->createPage(parentId, title, content, isDatabase);
    });
    co_return co_await std::move(pending);
}

QCoro::Task<QString> runNotionUpdatePage(QJsonObject args, std::shared_ptr<NotionAPI> api)
{
    const QString pageId = JsonRead::text(args, QStringLiteral("page_id"));
    const QString content = JsonRead::text(args, QStringLiteral("content"));
    const QString title = JsonRead::text(args, QStringLiteral("title"));
    const std::optional<QJsonObject> properties = objectArgument(args, QStringLiteral("properties"));

    // In this order, each step on its own: a failing step ends the tool and
    // leaves what the earlier ones changed.
    QStringList results;
    // An empty content is skipped just like an absent one, and so is an empty title below.
    if (!content.isEmpty()) {
        QCoro::Task<QString> pending =
            renewed(api, [api, pageId, content] { return api->appendBlocks(pageId, content); });
        const QString appended = co_await std::move(pending);
        results << appended;
    }
    if (!title.isEmpty()) {
        // Builds {"title":{"title":[run]}}, which sets the property keyed "title" to one plain
        // text run.
        const QJsonObject titleProperty{
            {QStringLiteral("title"),
             QJsonObject{{QStringLiteral("title"),
                          QJsonArray{QJsonObject{{QStringLiteral("text"), QJsonObject{{QStringLiteral("content"), title}}}}}}}}};
        QCoro::Task<QString> pending =
            renewed(api, [api, pageId, titleProperty] { return api->updatePageProperties(pageId, titleProperty); });
        const QString renamed = co_await std::move(pending);
        results << renamed;
    }
    if (properties) {
        const QJsonObject given = *properties;
        QCoro::Task<QString> pending =
            renewed(api, [api, pageId, given] { return api->updatePageProperties(pageId, given); });
        const QString updated = co_await std::move(pending);
        results << updated;
    }
    // Reached when no step ran, which includes a properties text that did not parse as an object.
    if (results.isEmpty())
        co_return QString(kNothingToUpdate);
    // Answers follow step order, e.g. content and title given give the append confirmation, then
    // the rename confirmation, on two lines.
    co_return results.join(QLatin1Char('\n'));
}

QCoro::Task<QString> runNotionCreateDatabase(QJsonObject args, std::shared_ptr<NotionAPI> api)
{
    const QString parentId = JsonRead::text(args, QStringLiteral("parent_id"));
    const QString title = JsonRead::text(args, QStringLiteral("title"));
    // Passed on as raw text; createDatabase parses it and ignores anything that is not an object.
    const std::optional<QString> properties = JsonRead::optionalText(args, QStringLiteral("properties"));
    QCoro::Task<QString> pending = renewed(api, [api, parentId, title, properties] {
        return api->createDatabase(parentId, title, properties);
    });
    co_return co_await std::move(pending);
}

AgentToolList notionAgentTools(std::shared_ptr<NotionAPI> api)
{
    // The list order fixes the order of the records in the registry; no token or setting is read
    // while building it.
    return {
        record("notion_search", runNotionSearch, api),
        record("notion_query_database", runNotionQueryDatabase, api),
        record("notion_get_content", runNotionGetContent, api),
        record("notion_create_page", runNotionCreatePage, api),
        record("notion_update_page", runNotionUpdatePage, api),
        record("notion_create_database", runNotionCreateDatabase, api),
    };
}
