#pragma once

#include "agent/AgentTool.h"

#include <QJsonObject>
#include <QString>

class Launcher;
class MediaPlayers;
class MusicLibrary;

// Pauses, skips or resumes the desktop's media player, or plays the first
// track of the user's music that matches "query": the player that runs
// takes it, else the default application opens it. Never throws.
QCoro::Task<QString> runMusicPlay(QJsonObject arguments, MediaPlayers &players, MusicLibrary &library,
                                       Launcher &launcher);

// Plays through `players` and `library`, which outlive the record.
AgentTool makeMusicPlayTool(MediaPlayers &players, MusicLibrary &library, Launcher &launcher);
