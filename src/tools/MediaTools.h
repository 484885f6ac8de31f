#pragma once

// The record builders of the listening and map tools, for the registry. Each
// returns one record and builds nothing else: the players, the music index,
// the place search and the position it is handed, and the directory client,
// are used only when a tool runs. In the registry's order, among the other
// groups' builders:
//
//   4 makeMapsTool()        system_apple_maps
//  17 makeMusicPlayTool()         apple_music_play
//  18 makePodcastEpisodesTool()   apple_podcast_episodes

#include "tools/MapsTool.h"
#include "tools/MusicTool.h"
#include "tools/PodcastTool.h"
