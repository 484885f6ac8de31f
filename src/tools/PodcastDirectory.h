#pragma once

#include <QJsonDocument>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// The public podcast directory's search and episode lookup (base address:
// Endpoints' Podcasts entry). Nothing secret goes with these requests; no
// header is added. A small value: copy it freely. Main thread only.
class PodcastDirectory
{
public:
    // An answer that has not come by then counts as a failed request.
    static constexpr std::chrono::milliseconds requestTimeout{60000};

    // Asks through `network`, which outlives the directory and its requests.
    explicit PodcastDirectory(QNetworkAccessManager &network, std::chrono::milliseconds timeout = requestTimeout);

    // Up to three podcasts whose names match `term`, from the French store.
    static QUrl searchUrl(const QString &term);
    // The podcast `podcastId` and its `limit` most recent episodes.
    static QUrl lookupUrl(const QString &podcastId, int limit);

    // The body of the answer to a GET of `url`, read as JSON. None when the
    // request failed on its way or the body is not JSON; the HTTP status is
    // not looked at, since a directory error still answers in JSON.
    QCoro::Task<std::optional<QJsonDocument>> get(QUrl url) const;

private:
    QNetworkAccessManager *m_network; // never null: a copyable value
    std::chrono::milliseconds m_timeout;
};
