#pragma once

#include "agent/AgentTool.h"

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class SpotifyAPI;
class SpotifyOAuth;

// The short notice that the play tool shows for what it started.
struct NowPlayingToast
{
    QString title;
    QString subtitle; // empty: the title alone
    std::optional<QString> imageURL;
    QString icon; // a symbol name the toast maps to an icon of its own
    std::chrono::milliseconds duration{0};

    bool operator==(const NowPlayingToast &) const = default;
};

// The agent's nine Spotify tools: their records for the registry and their
// bodies. A body reads its arguments (a value of the wrong type counts as
// absent), calls the client and words the result; when Spotify says the
// token expired, the token is renewed once and the same call repeated once.
// Every other error escapes to the agent. Main thread only.
namespace SpotifyTools {

// Shows the now-playing toast; called from the main event loop after the
// play tool has returned.
using ToastPresenter = std::function<void(const NowPlayingToast &toast)>;

// Where the bodies find their client and the connection that renews the
// token (each reached when a body first needs it), and what shows a song
// started from the agent (nothing when empty).
struct Services
{
    std::function<SpotifyAPI &()> api;
    std::function<SpotifyOAuth &()> oauth;
    ToastPresenter showToast;
};

// The nine records in the registry's order: spotify_search, spotify_play,
// spotify_pause, spotify_next, spotify_volume, spotify_status,
// spotify_playlists, spotify_get_show_episodes, spotify_toggle_like. Making
// them reads nothing and makes no client; each execute reaches its services
// when it runs.
AgentToolList records(Services services);

QCoro::Task<QString> runSpotifySearch(QJsonObject args, Services services);
QCoro::Task<QString> runSpotifyPlay(QJsonObject args, Services services);
QCoro::Task<QString> runSpotifyPause(QJsonObject args, Services services);
QCoro::Task<QString> runSpotifyNext(QJsonObject args, Services services);
QCoro::Task<QString> runSpotifyVolume(QJsonObject args, Services services);
QCoro::Task<QString> runSpotifyStatus(QJsonObject args, Services services);
QCoro::Task<QString> runSpotifyPlaylists(QJsonObject args, Services services);
QCoro::Task<QString> runSpotifyGetShowEpisodes(QJsonObject args, Services services);
QCoro::Task<QString> runSpotifyToggleLike(QJsonObject args, Services services);

} // namespace SpotifyTools
