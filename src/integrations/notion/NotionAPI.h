#pragma once

#include "integrations/oauth/RefreshRetry.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class KeychainHelper;
class NotionOAuth;
class QNetworkAccessManager;
class UserDefaults;

// One entry of the local copy of the workspace's page and database titles.
struct NotionCacheItem
{
    QString id;
    QString title;
    QString objectType; // "page" or "database", as Notion names it
};

// The client of the Notion REST API. Every request reads the access token
// from the keyring when it is built, so a token renewed or replaced in the
// meantime is the one sent. Answers become short plain texts for the agent:
// numbered result lines, a page's text, confirmations.
//
// Beside the requests it keeps a small copy of the workspace's titles in the
// settings ("notion_workspace_cache"), from which the agent's first request
// of a conversation learns what the workspace holds.
//
// Identifiers handed in (they come from the model) go into the path as one
// percent-encoded segment; one that could leave its segment ("/", "?", "#",
// "\", a dot segment, or nothing at all) is refused with invalidURL before
// anything is sent.
//
// Requests throw NotionError (no token, a refused address, an error status),
// or SystemError for a transport failure or an answer that is not JSON.
// Main thread only; the object must outlive the requests it started.
class NotionAPI
{
public:
    static constexpr std::chrono::milliseconds requestTimeout{30000};
    static constexpr const char *apiVersion = "2022-06-28";
    static constexpr const char *cacheKey = "notion_workspace_cache";
    static constexpr const char *cacheTimestampKey = "notion_workspace_cache_timestamp";
    // The title of an object that has none.
    static constexpr const char *untitled = "(sans titre)";
    // At most this many lines in a list of results or rows.
    static constexpr int shownResults = 10;
    static constexpr int cacheRefreshPageSize = 50;

    // Requests go out on `network`. `oauth` renews expired tokens: without
    // it an expired token fails the call as unauthorized. `defaults` hold the
    // workspace cache: without them there is no cache to read or write.
    // `keychain` holds the token; when null, `oauth`'s keychain does (one of
    // the two is needed before the first request). A client that only
    // searches (a pasted token's test, the diagnostics) needs no connection
    // or settings. All outlive this client. The base address is the Notion
    // endpoint in force now.
    explicit NotionAPI(QNetworkAccessManager &network, std::chrono::milliseconds timeout = requestTimeout,
                       NotionOAuth *oauth = nullptr, UserDefaults *defaults = nullptr,
                       KeychainHelper *keychain = nullptr);

    // The API's root including "/v1"; paths are appended to it as text.
    QString baseUrl() const { return m_baseUrl; }

    QCoro::Task<QJsonObject> get(QString path);
    QCoro::Task<QJsonObject> post(QString path, QJsonObject body);
    QCoro::Task<QJsonObject> patch(QString path, QJsonObject body);

    // `filter` limits the search to "page" or "database".
    QCoro::Task<QString> search(QString query, int pageSize, std::optional<QString> filter);
    // The text of the page's first 100 top-level blocks.
    QCoro::Task<QString> getPageContent(QString pageId);
    // Under a page, or under a database (its title column addressed as
    // "Name"); the new page joins the workspace cache.
    QCoro::Task<QString> createPage(QString parentId, QString title, std::optional<QString> content, bool isDatabase);
    QCoro::Task<QString> updatePageProperties(QString pageId, QJsonObject properties);
    QCoro::Task<QString> appendBlocks(QString pageId, QString markdown);
    // `properties`: a JSON object text merged over {"Name": {"title": {}}};
    // anything else is ignored.
    QCoro::Task<QString> createDatabase(QString parentId, QString title, std::optional<QString> properties);
    // One query, renewed and repeated once when the token expired.
    QCoro::Task<QString> queryDatabase(QString databaseId, std::optional<QJsonObject> filter, qint64 pageSize);
    // The query request alone.
    QCoro::Task<QString> sendDatabaseQuery(QString databaseId, std::optional<QJsonObject> filter, qint64 pageSize);

    // Replaces the workspace cache with the titled pages and databases of
    // one search (at most 50), then stamps the time. Does nothing without a
    // token; throws the request's errors and leaves the cache as it was.
    QCoro::Task<void> refreshWorkspaceCache();
    // Appends an item unless one with the same id is there; an unreadable
    // cache is replaced by this one item. The time stamp stays.
    void addToWorkspaceCache(const QString &id, const QString &title, const QString &objectType);
    // "[Workspace Notion]" and a line of pages and one of databases; nothing
    // when the cache is missing, unreadable or empty.
    std::optional<QString> workspaceSummary() const;
    std::optional<QList<NotionCacheItem>> cachedItems() const;

    // Where the token is kept.
    KeychainHelper &keychain() const;

    // Runs `call`, and once more after one renewal of the token when Notion
    // refused it (never for an internal integration's token).
    template<typename T>
    QCoro::Task<T> withRenewal(std::function<QCoro::Task<T>()> call)
    {
        if (!m_oauth)
            return call();
        return withNotionRenewal<T>(std::move(call), *m_oauth);
    }

    // Notion objects as text.
    static std::optional<QString> blockText(const QJsonObject &block);
    static QString extractTitle(const QJsonObject &object);
    static QString formatProperties(const QJsonObject &object);
    static QString formatSearchResults(const QJsonObject &answer);
    static QString formatSearchLine(int index, const QJsonObject &result);
    static QString formatPageContent(const QJsonObject &answer);
    static QString formatDatabaseRows(const QJsonObject &answer);
    static QString formatRowLine(int index, const QJsonObject &row);

    // `id` as one path segment; throws NotionError::invalidURL for an id
    // that would leave it.
    static QString pathSegment(const QString &id);

private:
    QCoro::Task<QJsonObject> request(QByteArray method, QString path, std::optional<QJsonObject> body);
    void storeCache(const QList<NotionCacheItem> &items);

    QString m_baseUrl;
    QNetworkAccessManager *m_network;
    std::chrono::milliseconds m_timeout;
    NotionOAuth *m_oauth;
    UserDefaults *m_defaults;
    KeychainHelper *m_keychain;
};
