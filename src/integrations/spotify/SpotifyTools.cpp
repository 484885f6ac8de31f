#include "integrations/spotify/SpotifyTools.h"

#include "agent/AgentToolRecords.h"
#include "integrations/IntegrationsLog.h"
#include "integrations/common/JsonRead.h"
#include "core/Localization.h"
#include "integrations/oauth/RefreshRetry.h"
#include "integrations/common/ServiceErrors.h"
#include "integrations/spotify/SpotifyAPI.h"
#include "integrations/oauth/SpotifyOAuth.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace SpotifyTools {
namespace {

using namespace std::chrono_literals;

const QString kSearchTypes = QStringLiteral("track,artist,album,show,episode");
constexpr int kSearchLimit = 5;
constexpr int kListLimit = 10;
constexpr qint64 kDefaultVolume = 50;
constexpr qint64 kDefaultEpisodes = 10;
constexpr std::chrono::milliseconds kToastDuration = 3s;

// The call, renewed once and repeated once when the token expired. Each body
// makes this task in a statement of its own and awaits it in the next: GCC 12
// mishandles a closure that is a temporary of an awaited expression (its
// captures were released twice).
template<typename T>
QCoro::Task<T> renewing(const Services &services, std::function<QCoro::Task<T>()> call)
{
    return withSpotifyRenewal<T>(std::move(call), services.oauth());
}

// The toast goes up after the tool has answered, from the event loop.
void queueToast(const ToastPresenter &presenter, NowPlayingToast toast)
{
    if (!presenter)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [presenter, toast = std::move(toast)] { presenter(toast); },
        Qt::QueuedConnection);
}

AgentTool record(const char *name, QCoro::Task<QString> (*body)(QJsonObject, Services), Services services)
{
    return AgentToolRecords::record(QString::fromLatin1(name), [body, services](QJsonObject arguments) {
        return body(std::move(arguments), services);
    });
}

} // namespace

AgentToolList records(Services services)
{
    return {
        record("spotify_search", runSpotifySearch, services),
        record("spotify_play", runSpotifyPlay, services),
        record("spotify_pause", runSpotifyPause, services),
        record("spotify_next", runSpotifyNext, services),
        record("spotify_volume", runSpotifyVolume, services),
        record("spotify_status", runSpotifyStatus, services),
        record("spotify_playlists", runSpotifyPlaylists, services),
        record("spotify_get_show_episodes", runSpotifyGetShowEpisodes, services),
        record("spotify_toggle_like", runSpotifyToggleLike, services),
    };
}

QCoro::Task<QString> runSpotifySearch(QJsonObject args, Services services)
{
    const QString query = JsonRead::text(args, QStringLiteral("query"));
    SpotifyAPI *api = &services.api();
    QCoro::Task<QString> call
        = renewing<QString>(services, [api, query] { return api->search(query, kSearchTypes, kSearchLimit); });
    co_return co_await std::move(call);
}

QCoro::Task<QString> runSpotifyPlay(QJsonObject args, Services services)
{
    const std::optional<QString> uri = JsonRead::optionalText(args, QStringLiteral("uri"));
    const std::optional<QString> contextUri = JsonRead::optionalText(args, QStringLiteral("context_uri"));
    SpotifyAPI *api = &services.api();
    QCoro::Task<QString> call
        = renewing<QString>(services, [api, uri, contextUri] { return api->play(uri, contextUri); });
    QString result = co_await std::move(call);

    // Only what a search listed has a name and a picture to show. A resume
    // names nothing, so it never matches an item that came without a URI.
    const QString played = uri.value_or(contextUri.value_or(QString()));
    if (!played.isEmpty()) {
        for (const SpotifyAPI::SearchResult &item : api->lastSearchResults()) {
            if (item.uri == played) {
                queueToast(services.showToast, {item.name, item.artist, item.imageURL, QStringLiteral("music.note"), kToastDuration});
                break;
            }
        }
    }
    co_return QString(result);
}

QCoro::Task<QString> runSpotifyPause(QJsonObject, Services services)
{
    SpotifyAPI *api = &services.api();
    QCoro::Task<QJsonObject> call
        = renewing<QJsonObject>(services, [api] { return api->put(QStringLiteral("/me/player/pause")); });
    co_await std::move(call);
    co_return L(QStringLiteral("api_playback_paused"));
}

QCoro::Task<QString> runSpotifyNext(QJsonObject, Services services)
{
    SpotifyAPI *api = &services.api();
    QCoro::Task<QJsonObject> call
        = renewing<QJsonObject>(services, [api] { return api->post(QStringLiteral("/me/player/next")); });
    co_await std::move(call);
    co_return L(QStringLiteral("api_next_track"));
}

QCoro::Task<QString> runSpotifyVolume(QJsonObject args, Services services)
{
    const qint64 percent = JsonRead::integer(args, QStringLiteral("percent"), kDefaultVolume);
    SpotifyAPI *api = &services.api();
    QCoro::Task<QString> call = renewing<QString>(services, [api, percent] { return api->setVolume(percent); });
    co_return co_await std::move(call);
}

QCoro::Task<QString> runSpotifyStatus(QJsonObject args, Services services)
{
    const bool recent = JsonRead::text(args, QStringLiteral("type"), QStringLiteral("current")).toLower()
        == QLatin1String("recent");
    SpotifyAPI *api = &services.api();
    QCoro::Task<QString> call = renewing<QString>(services, [api, recent] {
        return recent ? api->recentlyPlayed(kListLimit) : api->currentlyPlaying();
    });
    co_return co_await std::move(call);
}

QCoro::Task<QString> runSpotifyPlaylists(QJsonObject, Services services)
{
    SpotifyAPI *api = &services.api();
    QCoro::Task<QString> call = renewing<QString>(services, [api] { return api->playlists(kListLimit); });
    co_return co_await std::move(call);
}

QCoro::Task<QString> runSpotifyGetShowEpisodes(QJsonObject args, Services services)
{
    const QString showId = JsonRead::text(args, QStringLiteral("show_id"));
    const qint64 limit = JsonRead::integer(args, QStringLiteral("limit"), kDefaultEpisodes);
    SpotifyAPI *api = &services.api();
    QCoro::Task<QString> call
        = renewing<QString>(services, [api, showId, limit] { return api->showEpisodes(showId, limit); });
    co_return co_await std::move(call);
}

QCoro::Task<QString> runSpotifyToggleLike(QJsonObject args, Services services)
{
    const bool unlike = JsonRead::text(args, QStringLiteral("action"), QStringLiteral("like")).toLower()
        == QLatin1String("unlike");
    SpotifyAPI *api = &services.api();

    std::optional<QString> trackUri = JsonRead::optionalText(args, QStringLiteral("uri"));
    if (trackUri && trackUri->isEmpty())
        trackUri.reset();
    if (!trackUri) {
        // Not renewed: an expired token ends the tool here.
        const QJsonObject answer = co_await api->get(QStringLiteral("/me/player/currently-playing"));
        trackUri = JsonRead::optionalText(JsonRead::object(answer, QStringLiteral("item")), QStringLiteral("uri"));
        if (!trackUri)
            co_return QStringLiteral("Aucun titre en cours");
    }

    QString id = *trackUri;
    id.remove(QStringLiteral("spotify:track:"));
    const QString path = QStringLiteral("/me/tracks?ids=") + SpotifyAPI::encodedId(id);
    if (unlike) {
        QCoro::Task<QJsonObject> call
            = renewing<QJsonObject>(services, [api, path] { return api->deleteResource(path); });
        co_await std::move(call);
        co_return L(QStringLiteral("api_unliked"));
    }
    QCoro::Task<QJsonObject> call = renewing<QJsonObject>(services, [api, path] { return api->put(path); });
    co_await std::move(call);
    co_return L(QStringLiteral("api_liked"));
}

} // namespace SpotifyTools
