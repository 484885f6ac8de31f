/*
 * Builds the agent's tool providers: each is a lambda that holds only the context's address and,
 * when called, makes one area's tool records from the context's services. Because AppContext makes
 * a service at its first request, calling a provider is what creates the services that area's
 * tools use. The memory and wellbeing records look their service up inside the body, so that
 * service is touched only when the model calls the tool. The Notion, Spotify and Google providers
 * build their client or service getters anew on each call.
 */
#include "app/AgentTools.h"

#include "agent/AgentToastController.h"
#include "agent/AgentToolRecords.h"
#include "app/AppContext.h"
#include "tools/CalendarFolderTools.h"
#include "tools/DesktopTools.h"
#include "integrations/google/GoogleTools.h"
#include "tools/MediaTools.h"
#include "agent/MemoryTool.h"
#include "agent/WellbeingFlagTool.h"
#include "tools/NotesMailTools.h"
#include "integrations/notion/NotionAPI.h"
#include "integrations/notion/NotionTools.h"
#include "tools/ReminderTool.h"
#include "core/Scheduler.h"
#include "integrations/spotify/SpotifyTools.h"

#include <QPointer>

namespace AgentTools {

QList<AgentToolRegistry::Provider> providers(AppContext &context)
{
    // A pointer copied into every lambda keeps them small and copyable; nothing is read through it
    // until a provider or a body runs.
    AppContext *services = &context;
    return {
        [services] {
            // Calling this provider makes, if not yet made, the launcher, network, scheduler,
            // timer alerts, process runner, settings, file pool, calendars, geocoder, place
            // finder, location and media services it passes.
            return AgentToolList{makeClipboardTool(),
                                 makeSystemOpenUrlTool(services->launcher()),
                                 makeSystemWebFetchTool(services->network()),
                                 makeSystemOpenAppTool(services->launcher()),
                                 makeSystemSetTimerTool(services->scheduler(), services->timerAlerts()),
                                 makeSystemRunShortcutTool(services->processes()),
                                 makeSystemVolumeTool(services->processes()),
                                 makeContactSearchTool(services->settings(), services->fileWorkers()),
                                 reminderCreateTool(services->calendars(), services->geocoder()),
                                 makeMapsTool(services->places(), services->currentLocation(), services->launcher()),
                                 makeMusicPlayTool(services->mediaPlayers(), services->musicLibrary(),
                                                   services->launcher()),
                                 makePodcastEpisodesTool(services->network(), services->launcher())};
        },
        [services] {
            // One pool reference is shared by the file tools. m_fileWorkers is declared just
            // before m_tools in AppContext, so the registry and its tools are destroyed before
            // this pool.
            QThreadPool &files = services->fileWorkers();
            return AgentToolList{makeSystemWriteToAppTool(services->writeToAppDesktop(), services->scheduler(),
                                                          services->launcher(), services->settings(), files),
                                 makeNotesReadTool(services->settings(), files),
                                 makeMailListTool(services->settings(), files),
                                 makeMailReadTool(services->settings(), files),
                                 makeMailSearchTool(services->settings(), files),
                                 makeMailDraftTool(services->launcher())};
        },
        [services] {
            // The database is fetched inside the body, so building this list does not open it; it
            // opens the first time the model calls the memory tool.
            return AgentToolList{AgentToolRecords::record(QStringLiteral("memory"),
                                                          [services](QJsonObject arguments) {
                                                              return MemoryTool::run(std::move(arguments),
                                                                                     services->database());
                                                          }),
                                 AgentToolRecords::record(QStringLiteral("wellbeing_flag"),
                                                          [services](QJsonObject arguments) {
                                                              // No clock is passed, so the tool falls back to its
                                                              // default, the system clock.
                                                              return WellbeingFlagTool::run(std::move(arguments),
                                                                                            services->settings());
                                                          })};
        },
        [services] { return calendarFolderTools(services->calendars()); },
        [services] {
            // Each call of this provider makes a new NotionAPI, shared through the shared_ptr by
            // every record it returns.
            return notionAgentTools(
                std::make_shared<NotionAPI>(services->network(), NotionAPI::requestTimeout, &services->notionSignIn(),
                                            &services->settings()));
        },
        [services] {
            // The client and the sign-in are given as getters, so the Spotify objects are made
            // only when a tool first asks for them.
            SpotifyTools::Services spotify;
            spotify.api = [services]() -> SpotifyAPI & { return services->spotify(); };
            spotify.oauth = [services]() -> SpotifyOAuth & { return services->spotifySignIn(); };
            // A song started from the agent shows what plays. The toast is
            // shown from the event loop, where the context may be gone.
            spotify.showToast = [toasts = QPointer<AgentToastController>(&services->toasts())](
                                    const NowPlayingToast &toast) {
                if (toasts) {
                    // The toast's duration is converted to seconds as a double, so 2500 ms arrives
                    // as 2.5.
                    toasts->show(toast.title, toast.subtitle, toast.imageURL, toast.icon,
                                 std::chrono::duration<double>(toast.duration).count());
                }
            };
            // The records copy or keep `spotify`, whose getters still need the context alive when
            // they run.
            return SpotifyTools::records(spotify);
        },
        [services] { return GoogleTools::records(GoogleAPI(services->googleSignIn(), services->network())); },
    };
}

} // namespace AgentTools
