#include "tools/PodcastDirectory.h"

#include "core/Endpoints.h"
#include "platform/network/NetworkAccess.h"
#include "tools/QueryEncoding.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>

#include <QCoro/QCoroNetworkReply>

Q_LOGGING_CATEGORY(lcPodcasts, "tarnel.tools.podcasts", QtInfoMsg)

PodcastDirectory::PodcastDirectory(QNetworkAccessManager &network, std::chrono::milliseconds timeout)
    : m_network(&network)
    , m_timeout(timeout)
{
}

QUrl PodcastDirectory::searchUrl(const QString &term)
{
    return urlWithQuery(Endpoints::base(Endpoints::Service::Podcasts), QStringLiteral("/search"),
                        {{QStringLiteral("term"), term},
                         {QStringLiteral("media"), QStringLiteral("podcast")},
                         {QStringLiteral("entity"), QStringLiteral("podcast")},
                         {QStringLiteral("limit"), QStringLiteral("3")},
                         {QStringLiteral("country"), QStringLiteral("FR")}});
}

QUrl PodcastDirectory::lookupUrl(const QString &podcastId, int limit)
{
    return urlWithQuery(Endpoints::base(Endpoints::Service::Podcasts), QStringLiteral("/lookup"),
                        {{QStringLiteral("id"), podcastId},
                         {QStringLiteral("media"), QStringLiteral("podcast")},
                         {QStringLiteral("entity"), QStringLiteral("podcastEpisode")},
                         {QStringLiteral("limit"), QString::number(limit)},
                         {QStringLiteral("country"), QStringLiteral("FR")},
                         {QStringLiteral("sort"), QStringLiteral("recent")}});
}

QCoro::Task<std::optional<QJsonDocument>> PodcastDirectory::get(QUrl url) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_timeout.count()));
    qCDebug(lcPodcasts) << "podcast directory request" << url.path();
    ReplyPtr reply(m_network->get(request));
    co_await reply.get();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        qCWarning(lcPodcasts) << "podcast directory request failed:" << reply->errorString();
        co_return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcPodcasts) << "podcast directory answer is not JSON, status" << status;
        co_return std::nullopt;
    }
    co_return document;
}
