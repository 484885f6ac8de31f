#include "agent/ToolList.h"

// Spotify, the desktop players and podcasts.

namespace ToolList {

Entries musicTools()
{
    const QString music = QStringLiteral("music");
    return {
        {music,
         makeFunctionTool(QStringLiteral("spotify_search"), QStringLiteral("Search Spotify"),
                          {{QStringLiteral("query"), stringParameter(QStringLiteral("Search query"))}},
                          {QStringLiteral("query")}),
         {}},
        {music,
         makeFunctionTool(QStringLiteral("spotify_play"), QStringLiteral("Play Spotify track or playlist"),
                          {{QStringLiteral("uri"), stringParameter(QStringLiteral("Track URI"))},
                           {QStringLiteral("context_uri"), stringParameter(QStringLiteral("Context URI"))}}),
         {}},
        {music, makeFunctionTool(QStringLiteral("spotify_pause"), QStringLiteral("Pause Spotify"), {}), {}},
        {music, makeFunctionTool(QStringLiteral("spotify_next"), QStringLiteral("Next track"), {}), {}},
        {music,
         makeFunctionTool(QStringLiteral("spotify_volume"), QStringLiteral("Set volume"),
                          {{QStringLiteral("percent"), integerParameter(QStringLiteral("0-100"))}},
                          {QStringLiteral("percent")}),
         {}},
        {music,
         makeFunctionTool(QStringLiteral("spotify_status"), QStringLiteral("Get playing status"),
                          {{QStringLiteral("type"), stringParameter(QStringLiteral("current or recent"))}}),
         {}},
        {music, makeFunctionTool(QStringLiteral("spotify_playlists"), QStringLiteral("List playlists"), {}), {}},
        {music,
         makeFunctionTool(QStringLiteral("spotify_toggle_like"), QStringLiteral("Like/unlike track"),
                          {{QStringLiteral("action"), stringParameter(QStringLiteral("like or unlike"))},
                           {QStringLiteral("uri"), stringParameter(QStringLiteral("Track URI"))}},
                          {QStringLiteral("action")}),
         {}},
        {music,
         makeFunctionTool(QStringLiteral("spotify_get_show_episodes"), QStringLiteral("List podcast episodes"),
                          {{QStringLiteral("show_id"), stringParameter(QStringLiteral("Show ID"))},
                           {QStringLiteral("limit"), integerParameter(QStringLiteral("Max episodes"))}},
                          {QStringLiteral("show_id")}),
         {}},
        {music,
         makeFunctionTool(
             QStringLiteral("apple_music_play"), QStringLiteral("Control Apple Music"),
             {{QStringLiteral("action"), stringParameter(QStringLiteral("play/pause/next/previous/search"))},
              {QStringLiteral("query"), stringParameter(QStringLiteral("Search query"))}}),
         {}},
        {music,
         makeFunctionTool(QStringLiteral("apple_podcast_episodes"), QStringLiteral("Search Apple Podcasts"),
                          {{QStringLiteral("query"), stringParameter(QStringLiteral("Podcast name"))},
                           {QStringLiteral("podcast_id"), stringParameter(QStringLiteral("iTunes ID"))},
                           {QStringLiteral("limit"), integerParameter(QStringLiteral("Max episodes"))},
                           {QStringLiteral("open_url"), stringParameter(QStringLiteral("Episode URL to open"))}}),
         {}},
    };
}

} // namespace ToolList
