/*
 * Talks to the Notion REST API for the agent: search, reading and writing pages and blocks,
 * creating and querying databases, and a cached workspace summary. Every call goes through
 * request, which reads the access token from the keychain and sends a bearer request carrying the
 * Notion-Version header. It returns the answer's JSON object; get, post and patch only choose the
 * method. The format functions turn answers into numbered text lines. The cache is a compact JSON
 * array kept in UserDefaults: refreshWorkspaceCache rewrites it whole, and createPage adds one
 * item through addToWorkspaceCache.
 */
#include "integrations/notion/NotionAPI.h"

#include "core/Endpoints.h"
#include "integrations/IntegrationsLog.h"
#include "integrations/common/JsonHttp.h"
#include "integrations/common/JsonRead.h"
#include "core/KeychainHelper.h"
#include "core/Localization.h"
#include "integrations/oauth/NotionOAuth.h"
#include "integrations/notion/NotionText.h"
#include "integrations/common/ServiceErrors.h"
#include "core/UserDefaults.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace {

// request reads this keychain entry on every call, so a renewed token is used by the next request.
const QString kAccessToken = QStringLiteral("notion_access_token");
const QString kResults = QStringLiteral("results");
const QString kHasMore = QStringLiteral("has_more");
const QString kId = QStringLiteral("id");

// Adds the localized more-results note only when has_more is the boolean true; a missing or
// non-boolean value adds nothing.
QString moreResultsLine(const QJsonObject &answer)
{
    const QJsonValue more = answer.value(kHasMore);
    if (more.isBool() && more.toBool())
        return QStringLiteral("\n... (") + L(QStringLiteral("api_more_results")) + QLatin1Char(')');
    return QString();
}

// A model's text holding a JSON object, as an object; anything else counts
// as not given.
std::optional<QJsonObject> objectFromText(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Parse errors and non-object documents alike give nothing, so createDatabase then keeps only
    // its Name column.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Stored as a compact array of {id, title, objectType} objects, the form decodeCache reads back.
QByteArray encodeCache(const QList<NotionCacheItem> &items)
{
    QJsonArray array;
    for (const NotionCacheItem &item : items) {
        array.append(QJsonObject{{QStringLiteral("id"), item.id},
                                 {QStringLiteral("title"), item.title},
                                 {QStringLiteral("objectType"), item.objectType}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The whole list or nothing: one malformed item makes the cache unreadable.
std::optional<QList<NotionCacheItem>> decodeCache(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<NotionCacheItem> items;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject object = value.toObject();
        const std::optional<QString> id = JsonRead::optionalText(object, QStringLiteral("id"));
        const std::optional<QString> title = JsonRead::optionalText(object, QStringLiteral("title"));
        const std::optional<QString> type = JsonRead::optionalText(object, QStringLiteral("objectType"));
        if (!value.isObject() || !id || !title || !type)
            return std::nullopt;
        items << NotionCacheItem{*id, *title, *type};
    }
    return items;
}

// Joins items as "Title (id: x)" separated by commas, e.g. "Notes (id: a1), Tasks (id: b2)".
QString summaryList(const QList<NotionCacheItem> &items)
{
    QStringList entries;
    for (const NotionCacheItem &item : items)
        entries << item.title + QStringLiteral(" (id: ") + item.id + QLatin1Char(')');
    return entries.join(QStringLiteral(", "));
}

} // namespace

// The base URL is the Notion endpoint plus "/v1", fixed at construction. oauth, defaults and
// keychain may be null, but keychain() needs either keychain or oauth. Without defaults the cache
// is neither stored nor read.
NotionAPI::NotionAPI(QNetworkAccessManager &network, std::chrono::milliseconds timeout, NotionOAuth *oauth,
                     UserDefaults *defaults, KeychainHelper *keychain)
    : m_baseUrl(Endpoints::base(Endpoints::Service::Notion).toString(QUrl::FullyEncoded) + QStringLiteral("/v1"))
    , m_network(&network)
    , m_timeout(timeout)
    , m_oauth(oauth)
    , m_defaults(defaults)
    , m_keychain(keychain)
{
}

KeychainHelper &NotionAPI::keychain() const
{
    Q_ASSERT(m_keychain || m_oauth);
    // A keychain passed in directly takes precedence over the one reached through the OAuth
    // object.
    return m_keychain ? *m_keychain : m_oauth->keychain();
}

QString NotionAPI::pathSegment(const QString &id)
{
    // Encoding alone is not enough: servers and proxies on the way may decode
    // "%2F" or resolve dot segments, and a crafted id could then reach
    // another resource with the user's token.
    if (id.isEmpty() || id == QLatin1String(".") || id.contains(QLatin1String(".."))
        || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')) || id.contains(QLatin1Char('?'))
        || id.contains(QLatin1Char('#'))) {
        qCInfo(lcIntegrations) << "notion: refused an identifier that would leave its path segment";
        throw NotionError::invalidURL();
    }
    // Any other reserved character is percent-encoded, e.g. "a b" becomes "a%20b".
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Every await below is on a task held in a variable: GCC 12 destroys the
// temporaries of an await expression twice when the awaited call throws.
QCoro::Task<QJsonObject> NotionAPI::request(QByteArray method, QString path, std::optional<QJsonObject> body)
{
    // Taken before the keyring is asked: the caller need not keep this
    // object meanwhile.
    const QString base = m_baseUrl;
    const auto timeout = m_timeout;
    QNetworkAccessManager &network = *m_network;
    QCoro::Task<std::optional<QString>> reading = keychain().readAsync(kAccessToken);
    const std::optional<QString> token = co_await std::move(reading);
    // With no stored token the call fails with noToken before any network activity.
    if (!token)
        throw NotionError::noToken();
    const QUrl url(base + path, QUrl::StrictMode);
    // StrictMode parsing rejects malformed paths, and a URL without a scheme or host is refused as
    // invalidURL.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw NotionError::invalidURL();

    HttpRequest request = JsonHttp::bearerRequest(method, url, *token, body, timeout);
    // The version goes right after the authorisation, before the body's type.
    request.headers.insert(1, {QByteArrayLiteral("Notion-Version"), QByteArray(apiVersion)});
    try {
        QCoro::Task<HttpAnswer> sending = JsonHttp::send(network, std::move(request), JsonHttp::checkNotion);
        const HttpAnswer answer = co_await std::move(sending);
        // Notion answers every call with a JSON object; an empty body is as
        // broken as any other text that is not JSON.
        co_return JsonHttp::bodyObject(answer, false);
    } catch (...) {
        // Every failure is logged with its method and then rethrown unchanged, so callers still
        // see the original error.
        qCInfo(lcIntegrations).noquote() << "notion" << method << "request failed:" << failureText();
        throw;
    }
}

QCoro::Task<QJsonObject> NotionAPI::get(QString path)
{
    return request(QByteArrayLiteral("GET"), std::move(path), std::nullopt);
}

QCoro::Task<QJsonObject> NotionAPI::post(QString path, QJsonObject body)
{
    return request(QByteArrayLiteral("POST"), std::move(path), std::move(body));
}

QCoro::Task<QJsonObject> NotionAPI::patch(QString path, QJsonObject body)
{
    return request(QByteArrayLiteral("PATCH"), std::move(path), std::move(body));
}

QCoro::Task<QString> NotionAPI::search(QString query, int pageSize, std::optional<QString> filter)
{
    // The optional filter restricts results by the object property to the given value.
    QJsonObject body{{QStringLiteral("query"), query}, {QStringLiteral("page_size"), pageSize}};
    if (filter)
        body.insert(QStringLiteral("filter"),
                    QJsonObject{{QStringLiteral("value"), *filter}, {QStringLiteral("property"), QStringLiteral("object")}});
    const QString path = QStringLiteral("/search");
    QCoro::Task<QJsonObject> pending = post(path, body);
    const QJsonObject answer = co_await std::move(pending);
    co_return formatSearchResults(answer);
}

QString NotionAPI::formatSearchResults(const QJsonObject &answer)
{
    const std::optional<QList<QJsonObject>> results = JsonRead::optionalObjects(answer.value(kResults));
    if (!results || results->isEmpty())
        return L(QStringLiteral("api_no_result"));
    QStringList lines;
    // Shows at most shownResults lines, whatever page size was asked; the more-results note
    // follows when Notion reports has_more.
    for (int i = 0; i < results->size() && i < shownResults; ++i)
        lines << formatSearchLine(i, results->at(i));
    return lines.join(QLatin1Char('\n')) + moreResultsLine(answer);
}

QString NotionAPI::formatSearchLine(int index, const QJsonObject &result)
{
    return QString::number(index + 1) + QStringLiteral(". [")
        + JsonRead::text(result, QStringLiteral("object"), QStringLiteral("unknown")) + QStringLiteral("] ")
        + extractTitle(result) + QStringLiteral(" (id: ") + JsonRead::text(result, kId) + QLatin1Char(')');
}

QCoro::Task<QString> NotionAPI::getPageContent(QString pageId)
{
    // Only the first 100 children are requested and no further page is fetched; a refused id
    // throws in pathSegment before any request.
    const QString path = QStringLiteral("/blocks/") + pathSegment(pageId) + QStringLiteral("/children?page_size=100");
    QCoro::Task<QJsonObject> pending = get(path);
    const QJsonObject answer = co_await std::move(pending);
    co_return formatPageContent(answer);
}

QString NotionAPI::formatPageContent(const QJsonObject &answer)
{
    // A missing or malformed results member and an empty one get different messages; blocks for
    // which blockText gives nothing are skipped.
    const std::optional<QList<QJsonObject>> blocks = JsonRead::optionalObjects(answer.value(kResults));
    if (!blocks)
        return L(QStringLiteral("api_no_content"));
    if (blocks->isEmpty())
        return L(QStringLiteral("api_empty_page"));
    QStringList texts;
    for (const QJsonObject &block : *blocks) {
        if (const std::optional<QString> text = blockText(block))
            texts << *text;
    }
    return texts.join(QLatin1Char('\n'));
}

QCoro::Task<QString> NotionAPI::createPage(QString parentId, QString title, std::optional<QString> content,
                                           bool isDatabase)
{
    // One rich-text run holding the title, placed under the Name column for a database parent or
    // under the title property for a page.
    const QJsonArray titleText{QJsonObject{{QStringLiteral("text"), QJsonObject{{QStringLiteral("content"), title}}}}};
    QJsonObject body;
    // Under this API version a database is addressed by its own id; the
    // data-source parent belongs to a later version and is refused here.
    body.insert(QStringLiteral("parent"),
                QJsonObject{{isDatabase ? QStringLiteral("database_id") : QStringLiteral("page_id"), parentId}});
    if (isDatabase)
        body.insert(QStringLiteral("properties"),
                    QJsonObject{{QStringLiteral("Name"), QJsonObject{{QStringLiteral("title"), titleText}}}});
    else
        body.insert(QStringLiteral("properties"), QJsonObject{{QStringLiteral("title"), titleText}});
    // An empty content string adds no children, the same as none given.
    if (content && !content->isEmpty())
        body.insert(QStringLiteral("children"), markdownToNotionBlocks(*content));

    const QString path = QStringLiteral("/pages");
    QCoro::Task<QJsonObject> pending = post(path, body);
    const QJsonObject answer = co_await std::move(pending);
    const QString id = JsonRead::text(answer, kId, QStringLiteral("unknown"));
    const QString url = JsonRead::text(answer, QStringLiteral("url"));
    // The new page goes into the cache at once, so workspaceSummary lists it before the next full
    // refresh.
    addToWorkspaceCache(id, title, QStringLiteral("page"));
    co_return L(QStringLiteral("api_page_created")) + QStringLiteral(" : ") + title + QStringLiteral(" (id: ") + id
        + QStringLiteral(", url: ") + url + QLatin1Char(')');
}

QCoro::Task<QString> NotionAPI::updatePageProperties(QString pageId, QJsonObject properties)
{
    const QString path = QStringLiteral("/pages/") + pathSegment(pageId);
    const QJsonObject body{{QStringLiteral("properties"), properties}};
    QCoro::Task<QJsonObject> pending = patch(path, body);
    const QJsonObject answer = co_await std::move(pending);
    // The answer is the updated page, so the title is read from it rather than from the properties
    // sent.
    co_return L(QStringLiteral("api_page_updated")) + QStringLiteral(" : ") + extractTitle(answer);
}

QCoro::Task<QString> NotionAPI::appendBlocks(QString pageId, QString markdown)
{
    const QString path = QStringLiteral("/blocks/") + pathSegment(pageId) + QStringLiteral("/children");
    const QJsonObject body{{QStringLiteral("children"), markdownToNotionBlocks(markdown)}};
    // Appending uses PATCH on the block's children; the answer is awaited only so that errors
    // surface, then discarded.
    QCoro::Task<QJsonObject> pending = patch(path, body);
    co_await std::move(pending);
    co_return L(QStringLiteral("api_content_added")) + QLatin1Char(' ') + pageId;
}

QCoro::Task<QString> NotionAPI::createDatabase(QString parentId, QString title, std::optional<QString> properties)
{
    // Every database gets a Name title column; columns parsed from properties are inserted over
    // it, so a Name key there replaces the default.
    QJsonObject columns{{QStringLiteral("Name"), QJsonObject{{QStringLiteral("title"), QJsonObject{}}}}};
    if (properties) {
        if (const std::optional<QJsonObject> given = objectFromText(*properties)) {
            for (auto it = given->begin(); it != given->end(); ++it)
                columns.insert(it.key(), it.value());
        }
    }
    const QJsonObject body{
        {QStringLiteral("parent"), QJsonObject{{QStringLiteral("type"), QStringLiteral("page_id")},
                                               {QStringLiteral("page_id"), parentId}}},
        {QStringLiteral("title"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                {QStringLiteral("text"), QJsonObject{{QStringLiteral("content"), title}}}}}},
        {QStringLiteral("properties"), columns}};
    const QString path = QStringLiteral("/databases");
    QCoro::Task<QJsonObject> pending = post(path, body);
    const QJsonObject answer = co_await std::move(pending);
    co_return QStringLiteral("Base de donnees creee : ") + title + QStringLiteral(" [id:") + JsonRead::text(answer, kId)
        + QLatin1Char(']');
}

QCoro::Task<QString> NotionAPI::queryDatabase(QString databaseId, std::optional<QJsonObject> filter, qint64 pageSize)
{
    // The lambda captures the arguments by value and this by pointer, so each run withRenewal
    // makes rebuilds the request from the same values.
    const std::function<QCoro::Task<QString>()> query = [this, databaseId, filter, pageSize] {
        return sendDatabaseQuery(databaseId, filter, pageSize);
    };
    QCoro::Task<QString> pending = withRenewal<QString>(query);
    co_return co_await std::move(pending);
}

QCoro::Task<QString> NotionAPI::sendDatabaseQuery(QString databaseId, std::optional<QJsonObject> filter, qint64 pageSize)
{
    QJsonObject body{{QStringLiteral("page_size"), pageSize}};
    if (filter)
        body.insert(QStringLiteral("filter"), *filter);
    // The id is trimmed first, so spaces around it are not percent-encoded into the path.
    const QString path = QStringLiteral("/databases/") + pathSegment(databaseId.trimmed()) + QStringLiteral("/query");
    QCoro::Task<QJsonObject> pending = post(path, body);
    const QJsonObject answer = co_await std::move(pending);
    co_return formatDatabaseRows(answer);
}

QString NotionAPI::formatDatabaseRows(const QJsonObject &answer)
{
    const std::optional<QList<QJsonObject>> rows = JsonRead::optionalObjects(answer.value(kResults));
    if (!rows)
        return L(QStringLiteral("api_no_result"));
    if (rows->isEmpty())
        return L(QStringLiteral("api_no_db_result"));
    QStringList lines;
    for (int i = 0; i < rows->size() && i < shownResults; ++i)
        lines << formatRowLine(i, rows->at(i));
    return lines.join(QLatin1Char('\n')) + moreResultsLine(answer);
}

QString NotionAPI::formatRowLine(int index, const QJsonObject &row)
{
    // Row line "1. Title (id: x)", with the formatted properties on an indented second line when
    // there are any.
    QString line = QString::number(index + 1) + QStringLiteral(". ") + extractTitle(row) + QStringLiteral(" (id: ")
        + JsonRead::text(row, kId) + QLatin1Char(')');
    const QString properties = formatProperties(row);
    if (!properties.isEmpty())
        line += QStringLiteral("\n   ") + properties;
    return line;
}

QCoro::Task<void> NotionAPI::refreshWorkspaceCache()
{
    // Without a stored token the refresh returns quietly instead of failing with noToken.
    QCoro::Task<bool> reading = hasNotionToken(keychain());
    if (!co_await std::move(reading))
        co_return;
    const QString path = QStringLiteral("/search");
    // An empty query asks for objects of any title, up to cacheRefreshPageSize of them.
    const QJsonObject body{{QStringLiteral("query"), QString()}, {QStringLiteral("page_size"), cacheRefreshPageSize}};
    const std::function<QCoro::Task<QJsonObject>()> search = [this, path, body] { return post(path, body); };
    QCoro::Task<QJsonObject> pending = withRenewal<QJsonObject>(search);
    const QJsonObject answer = co_await std::move(pending);
    const std::optional<QList<QJsonObject>> results = JsonRead::optionalObjects(answer.value(kResults));
    if (!results)
        co_return;
    QList<NotionCacheItem> items;
    for (const QJsonObject &result : *results) {
        const QString title = extractTitle(result);
        // Objects with an empty title or the untitled placeholder are not cached.
        if (title.isEmpty() || title == QLatin1String(untitled))
            continue;
        items << NotionCacheItem{JsonRead::text(result, kId), title, JsonRead::text(result, QStringLiteral("object"))};
    }
    storeCache(items);
    // The stamp only after the list: a cache stamped fresh is a complete one.
    if (m_defaults) {
        m_defaults->setValue(QString::fromLatin1(cacheTimestampKey),
                             double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    }
    qCInfo(lcIntegrations) << "notion workspace cache refreshed:" << items.size() << "items";
}

void NotionAPI::storeCache(const QList<NotionCacheItem> &items)
{
    // Without defaults nothing is stored, and cachedItems then always reports no cache.
    if (m_defaults)
        m_defaults->setValue(QString::fromLatin1(cacheKey), encodeCache(items));
}

std::optional<QList<NotionCacheItem>> NotionAPI::cachedItems() const
{
    const std::optional<QByteArray> data =
        m_defaults ? m_defaults->data(QString::fromLatin1(cacheKey)) : std::optional<QByteArray>();
    if (!data)
        return std::nullopt;
    return decodeCache(*data);
}

void NotionAPI::addToWorkspaceCache(const QString &id, const QString &title, const QString &objectType)
{
    // An unreadable cache counts as empty, so adding an item replaces it with a one-item list.
    QList<NotionCacheItem> items = cachedItems().value_or(QList<NotionCacheItem>());
    for (const NotionCacheItem &item : items) {
        // An id already present is left as it is, keeping the title first stored for it.
        if (item.id == id)
            return;
    }
    items << NotionCacheItem{id, title, objectType};
    storeCache(items);
}

std::optional<QString> NotionAPI::workspaceSummary() const
{
    const std::optional<QList<NotionCacheItem>> items = cachedItems();
    if (!items || items->isEmpty())
        return std::nullopt;
    QList<NotionCacheItem> pages;
    QList<NotionCacheItem> databases;
    for (const NotionCacheItem &item : *items) {
        // Only page and database items are summarized; other object types in the cache are left
        // out here.
        if (item.objectType == QLatin1String("page"))
            pages << item;
        else if (item.objectType == QLatin1String("database"))
            databases << item;
    }
    // When the cache holds only items of other types, the result is the heading line alone.
    QStringList lines{QStringLiteral("[Workspace Notion]")};
    if (!pages.isEmpty())
        lines << QStringLiteral("Pages : ") + summaryList(pages);
    if (!databases.isEmpty())
        lines << QStringLiteral("Bases de donnees : ") + summaryList(databases);
    return lines.join(QLatin1Char('\n'));
}
