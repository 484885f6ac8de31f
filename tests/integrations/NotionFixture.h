#pragma once

#include "AwaitTask.h"
#include "IntegrationsFixture.h"
#include "integrations/notion/NotionAPI.h"
#include "core/TarnelError.h"
#include "core/TextLanguage.h"

#include <QTemporaryDir>

#include <chrono>
#include <memory>

inline QCoro::Task<bool> finished(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}

// A Notion client pointed at a local server that plays both Notion and the
// backend's token function, with the tokens in memory, the workspace cache
// in a settings file of its own and French texts.
class NotionFixture
{
public:
    static constexpr const char *accessAccount = "notion_access_token";

    ConnectionFixture connection{QStringLiteral("notion")};
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<NotionAPI> api;

    // A null token stores none.
    explicit NotionFixture(const QString &accessToken = QStringLiteral("at-old"),
                           std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        connection.server.exportBaseUrl("TARNEL_NOTION_URL");
        TextLanguage::setAppLanguage(QStringLiteral("fr"));
        if (!accessToken.isNull())
            connection.secrets->items.insert(QString::fromLatin1(accessAccount), accessToken.toUtf8());
        connection.secrets->items.insert(QStringLiteral("notion_refresh_token"), "rt");
        connection.server.on("POST", connection.tokenPath(),
                             FakeHttpServer::Response::json(QJsonObject{{"access_token", "at-new"}}));
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("Tarnel.conf")));
        auto &oauth = static_cast<NotionOAuth &>(connection.make());
        api = std::make_shared<NotionAPI>(connection.network, timeout, &oauth, defaults.get());
    }

    ~NotionFixture() { TextLanguage::setAppLanguage(std::nullopt); }

    FakeHttpServer &server() { return connection.server; }

    // The requests that went to Notion (not to the token function).
    QList<FakeHttpServer::Request> notionRequests() const
    {
        QList<FakeHttpServer::Request> found;
        for (const FakeHttpServer::Request &request : connection.server.requests()) {
            if (request.path.startsWith(QLatin1String("/v1/")))
                found << request;
        }
        return found;
    }

    // The workspace refresh, run to its end.
    TaskOutcome<bool> refreshCache() { return awaitTask(finished(api->refreshWorkspaceCache())); }

    int renewals() const { return int(connection.tokenRequests().size()); }

    void storeCache(const QByteArray &json) { defaults->setValue(QString::fromLatin1(NotionAPI::cacheKey), json); }
    QJsonArray cache() const
    {
        return QJsonDocument::fromJson(defaults->data(QString::fromLatin1(NotionAPI::cacheKey)).value_or(QByteArray()))
            .array();
    }
};

// The result text, or the description of what was thrown.
template<typename T>
QString outcomeText(const TaskOutcome<T> &outcome)
{
    if (!outcome.error) {
        if constexpr (std::is_same_v<T, QString>)
            return outcome.value.value_or(QString());
        else
            return QStringLiteral("<done>");
    }
    try {
        std::rethrow_exception(outcome.error);
    } catch (const TarnelError &error) {
        return error.description();
    } catch (...) {
    }
    return QStringLiteral("<other exception>");
}
