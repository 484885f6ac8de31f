#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// What a player says it is playing.
struct NowPlaying
{
    QString title;
    QString artist; // several artists joined with ", "
    QUrl url; // empty when the player does not say
};

// The desktop's media players, as the music tool drives them. Each command
// goes to one player: the one that is playing, else the first one.
class MediaPlayers
{
public:
    enum class Command { Play, Pause, Next, Previous };

    virtual ~MediaPlayers() = default;

    // False when no player runs or the player refused the command.
    virtual QCoro::Task<bool> send(Command command) = 0;

    // Hands `uri` to the player to play and reads back what it then plays.
    // None when no player runs or the player refused it.
    virtual QCoro::Task<std::optional<NowPlaying>> openUri(QUrl uri) = 0;
};

// Media players that speak MPRIS on a bus. Nothing here blocks: each call is
// awaited, and a player that does not answer in time counts as refusing.
// Main thread only.
class MprisPlayers final : public MediaPlayers
{
public:
    static constexpr std::chrono::milliseconds callTimeout{2000};

    explicit MprisPlayers(QDBusConnection bus = QDBusConnection::sessionBus(),
                          std::chrono::milliseconds timeout = callTimeout);

    QCoro::Task<bool> send(Command command) override;
    QCoro::Task<std::optional<NowPlaying>> openUri(QUrl uri) override;

    // The bus name of the player that is playing, else of the first one in
    // name order; none when no player runs.
    QCoro::Task<std::optional<QString>> choosePlayer();

    // What `player` says it plays now; none when it does not answer.
    QCoro::Task<std::optional<NowPlaying>> nowPlaying(QString player);

private:
    QCoro::Task<bool> call(QString player, QString method, QVariantList arguments);

    QDBusConnection m_bus;
    std::chrono::milliseconds m_timeout;
};
