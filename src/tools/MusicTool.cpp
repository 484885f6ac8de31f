/*
 * Backs the music tool. runMusicPlay maps the action to a MediaPlayers command. For a play request
 * with a query, it instead looks up the first matching track in MusicLibrary and opens its file in
 * a player, falling back to the Launcher when no player takes it. Answers are localized strings
 * built from the library's or the player's track names.
 */
#include "tools/MusicTool.h"

#include "agent/AgentToolRecords.h"
#include "platform/desktop/Launcher.h"
#include "core/Localization.h"
#include "platform/desktop/MprisPlayers.h"
#include "platform/personal/MusicLibrary.h"
#include "tools/ToolArguments.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMusicTool, "tarnel.tools.music", QtInfoMsg)

namespace {

QCoro::Task<QString> control(MediaPlayers &players, MediaPlayers::Command command, QString doneKey)
{
    const bool done = co_await players.send(command);
    // A command that no player carried out gets the literal "Erreur" instead of the localized
    // confirmation.
    co_return done ? L(doneKey) : QStringLiteral("Erreur");
}

QCoro::Task<QString> playFirstMatch(QString query, MediaPlayers &players, MusicLibrary &library, Launcher &launcher)
{
    const std::optional<MusicTrack> track = co_await library.firstMatch(query);
    if (!track) {
        qCInfo(lcMusicTool) << "no track matches";
        co_return L(QStringLiteral("api_no_result")) + QStringLiteral(": ") + query;
    }
    const QUrl file = QUrl::fromLocalFile(track->path);
    // No result means no player accepted the file, and the code falls back to the desktop
    // launcher.
    const std::optional<NowPlaying> playing = co_await players.openUri(file);
    QString title = track->title;
    QString artist = track->artist;
    if (playing) {
        // A player may still report the track it played before, until the new
        // one is loaded: its word counts only when it names our file, or no file.
        const bool ours = playing->url.isEmpty() || playing->url == file;
        // The player's title and artist replace the library's only when they are about this file
        // and the title is non-empty; otherwise the library's metadata is kept.
        if (ours && !playing->title.isEmpty()) {
            title = playing->title;
            artist = playing->artist;
        }
    } else if (!launcher.openUrl(file)) {
        qCWarning(lcMusicTool) << "no player and no application for the track";
        co_return L(QStringLiteral("api_no_result"));
    }
    co_return L(QStringLiteral("api_playback_started")) + QStringLiteral(": ") + title + QStringLiteral(" — ")
        + artist;
}

} // namespace

QCoro::Task<QString> runMusicPlay(QJsonObject arguments, MediaPlayers &players, MusicLibrary &library,
                                       Launcher &launcher)
{
    // The action is lowered and then matched. An unknown action such as "stop" falls through to
    // play: with an empty query it sends Play, and otherwise it searches the library.
    const QString action = stringArgument(arguments, QStringLiteral("action"), QStringLiteral("play")).toLower();
    const QString query = stringArgument(arguments, QStringLiteral("query"));
    // The query plays a part only for a play request.
    QCoro::Task<QString> answer = action == QLatin1String("pause")
        ? control(players, MediaPlayers::Command::Pause, QStringLiteral("api_playback_paused"))
        : action == QLatin1String("next")
        ? control(players, MediaPlayers::Command::Next, QStringLiteral("api_next_track"))
        : action == QLatin1String("previous")
        ? control(players, MediaPlayers::Command::Previous, QStringLiteral("api_prev_track"))
        : query.isEmpty() ? control(players, MediaPlayers::Command::Play, QStringLiteral("api_playback_started"))
                          : playFirstMatch(query, players, library, launcher);
    const QString text = co_await std::move(answer);
    co_return text;
}

AgentTool makeMusicPlayTool(MediaPlayers &players, MusicLibrary &library, Launcher &launcher)
{
    // References are captured, so the players, library and launcher must outlive the record.
    return AgentToolRecords::record(QStringLiteral("apple_music_play"),
                                    [&players, &library, &launcher](QJsonObject arguments) {
                                        return runMusicPlay(std::move(arguments), players, library, launcher);
                                    });
}
