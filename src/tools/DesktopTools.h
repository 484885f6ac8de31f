#pragma once

// The desktop tools' record builders, for the registry. Each returns one
// record and builds nothing else: the services it is handed (processes, the
// timers' alerts) are used only when the tool runs. In the registry's order,
// among the other groups' builders:
//
//   1 makeClipboardTool()            clipboard
//   2 makeSystemOpenUrlTool()        system_open_url
//   3 makeSystemWebFetchTool()       system_web_fetch
//   5 makeSystemOpenAppTool()        system_open_app
//   6 makeSystemSetTimerTool()       system_set_timer
//   8 makeSystemRunShortcutTool()    system_run_shortcut
//   9 makeSystemVolumeTool()         system_volume
//  49 makeContactSearchTool()   apple_contact_search

#include "tools/ContactSearchTool.h"
#include "tools/ShortcutTool.h"
#include "tools/SystemTools.h"
#include "tools/TimerTool.h"
#include "tools/VolumeTool.h"
#include "tools/WebFetchTool.h"
