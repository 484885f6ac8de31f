/*
 * Makes the application's services on demand: each getter hands its slot and a factory lambda to
 * made(), which builds the service on the first call and returns the same object afterwards.
 * Factories call other getters, so asking for one service first makes the services it depends on,
 * each in its own slot. Some services get a getter lambda instead of a reference, so that
 * dependency is made only when it is used (the calendars for the calendar summary, the speech
 * output for timer alerts, the database for summaries). makeAgentSession is the one builder that
 * caches nothing and returns a new session on each call.
 */
#include "app/AppContext.h"

#include "agent/AgentProxy.h"
#include "agent/AgentSession.h"
#include "agent/AgentToastController.h"
#include "agent/AgentToolRegistry.h"
#include "app/AgentTools.h"
#include "core/AppNotifications.h"
#include "core/KeychainHelper.h"
#include "core/Scheduler.h"
#include "core/TextLanguage.h"
#include "dictation/MicrophoneManager.h"
#include "dictation/SpeechKeeper.h"
#include "integrations/oauth/GoogleOAuth.h"
#include "integrations/oauth/NotionOAuth.h"
#include "integrations/oauth/SpotifyOAuth.h"
#include "integrations/page/AppPermissions.h"
#include "integrations/spotify/SpotifyAPI.h"
#include "platform/desktop/Launcher.h"
#include "platform/desktop/LibsecretStore.h"
#include "platform/desktop/Permissions.h"
#include "platform/network/NetworkAccess.h"
#include "platform/x11/CompositorWatch.h"
#include "skills/SkillManager.h"
#include "tools/CalendarFolderAPI.h"
#include "tools/CalendarFolderSummary.h"
#include "core/AuthManager.h"
#include "tools/CalendarAccess.h"
#include "agent/ConversationKeeper.h"
#include "agent/ConversationSummary.h"
#include "core/CustomPromptStore.h"
#include "core/DatabaseManager.h"
#include "platform/desktop/GeoClueLocation.h"
#include "tools/Geocoder.h"
#include "tools/MapsTool.h"
#include "platform/desktop/MprisPlayers.h"
#include "platform/personal/MusicLibrary.h"
#include "integrations/notion/NotionAPI.h"
#include "integrations/notion/NotionWorkspace.h"
#include "core/Paths.h"
#include "platform/desktop/ProcessRunner.h"
#include "agent/TTSManager.h"
#include "tools/TimerTool.h"
#include "agent/UserContext.h"
#include "core/UserDataStore.h"
#include "core/UserDefaults.h"
#include "tools/WriteToAppTool.h"

#include <QThreadPool>

#include <tarnel/BuildConfig.h>

// `make` returns a raw owning pointer and reset() takes ownership. The slot is filled only after
// `make` returns, so services `make` asks for are stored first: calendars() fills m_settings
// before m_calendars.
template <class T, class Make>
T &AppContext::made(std::unique_ptr<T> &slot, Make make)
{
    if (!slot)
        slot.reset(make());
    return *slot;
}

// An empty `secrets` is replaced by the desktop keyring only when keychain() is first called.
AppContext::AppContext(std::shared_ptr<SecretStore> secrets)
    : m_secrets(std::move(secrets))
{
}

// The members go in the reverse order of their declaration: the tools and
// the toast first, the database last.
AppContext::~AppContext() = default;

UserDefaults &AppContext::settings()
{
    return made(m_settings, [] {
        // Its destructor writes what the event loop had not written yet.
        auto *settings = new UserDefaults(UserDefaults::defaultFilePath());
        TextLanguage::follow(*settings);
        return settings;
    });
}

KeychainHelper &AppContext::keychain()
{
    return made(m_keychain, [this] {
        // An injected store stays shared between the caller and the helper through the shared_ptr.
        if (!m_secrets)
            m_secrets = std::make_shared<LibsecretStore>(QString::fromUtf8(BuildConfig::keychainService));
        return new KeychainHelper(m_secrets);
    });
}

AppNotifications &AppContext::notifications()
{
    return made(m_notifications, [] { return new AppNotifications; });
}

Scheduler &AppContext::scheduler()
{
    // Factories that return a unique_ptr are released here, and the slot in made() takes ownership
    // back.
    return made(m_scheduler, [] { return Scheduler::makeTimers().release(); });
}

Launcher &AppContext::launcher()
{
    return made(m_launcher, [] { return new DesktopLauncher; });
}

NetworkAccess &AppContext::networkAccess()
{
    return made(m_networkAccess, [] { return new NetworkAccess; });
}

// The manager belongs to NetworkAccess, so this call also makes NetworkAccess if it is not yet
// made.
QNetworkAccessManager &AppContext::network()
{
    return networkAccess().manager();
}

CompositorWatch &AppContext::compositor()
{
    return made(m_compositor, [] { return new CompositorWatch; });
}

MicrophoneManager &AppContext::microphones()
{
    // It stops following the devices when it goes.
    return made(m_microphones, [this] { return new MicrophoneManager(settings()); });
}

SpeechKeeper &AppContext::speechKeeper()
{
    return made(m_speechKeeper, [] { return new SpeechKeeper; });
}

Permissions &AppContext::permissions()
{
    // Making the permissions makes the settings, the microphones and the launcher first.
    return made(m_permissions, [this] { return makeAppPermissions(settings(), microphones(), launcher()).release(); });
}

SkillManager &AppContext::skills()
{
    return made(m_skills, [this] {
        auto *skills = new SkillManager(SkillManager::defaultFilePath());
        // Told now rather than at the first change on the skills page.
        skills->setAsideAndTell(notifications());
        return skills;
    });
}

GoogleOAuth &AppContext::googleSignIn()
{
    return made(m_googleSignIn, [this] {
        // The Google and Notion sign-ins also get the settings; the Spotify sign-in below does
        // not.
        return new GoogleOAuth(GoogleOAuth::defaultSettings(launcher(), network(), keychain()), settings());
    });
}

NotionOAuth &AppContext::notionSignIn()
{
    return made(m_notionSignIn, [this] {
        return new NotionOAuth(NotionOAuth::defaultSettings(launcher(), network(), keychain()), settings());
    });
}

SpotifyOAuth &AppContext::spotifySignIn()
{
    return made(m_spotifySignIn, [this] {
        return new SpotifyOAuth(SpotifyOAuth::defaultSettings(launcher(), network(), keychain()));
    });
}

SpotifyAPI &AppContext::spotify()
{
    return made(m_spotify, [this] {
        SpotifyAPI::Options options;
        options.keychain = &keychain();
        return new SpotifyAPI(launcher(), network(), std::move(options));
    });
}

AuthManager &AppContext::account()
{
    return made(m_account, [this] { return new AuthManager(settings()); });
}

CustomPromptStore &AppContext::prompts()
{
    return made(m_prompts, [this] { return new CustomPromptStore(settings()); });
}

UserDataStore &AppContext::userData()
{
    return made(m_userData, [this] { return new UserDataStore(settings()); });
}

DatabaseManager &AppContext::database()
{
    // The notifications object is passed in, so a database set aside on opening reaches
    // AppNotifications, which the delegate listens to.
    return made(m_database, [this] { return new DatabaseManager(Paths::dataDir(), {}, &notifications()); });
}

CalendarFolderAPI &AppContext::calendars()
{
    return made(m_calendars, [this] {
        UserDefaults &defaults = settings();
        // The same settings object backs the store, the access checks and the API itself.
        return new CalendarFolderAPI(CalendarFolderAPI::makeStore(defaults),
                                    std::make_shared<UserDefaultsCalendarAccess>(defaults), defaults);
    });
}

ProcessRunner &AppContext::processes()
{
    return made(m_processes, [] { return ProcessRunner::create().release(); });
}

MediaPlayers &AppContext::mediaPlayers()
{
    return made(m_mediaPlayers, [] { return new MprisPlayers; });
}

MusicLibrary &AppContext::musicLibrary()
{
    return made(m_musicLibrary, [] { return new MusicFolderLibrary(MusicFolderLibrary::userMusicFolder()); });
}

WriteToAppDesktop &AppContext::writeToAppDesktop()
{
    return made(m_writeToAppDesktop, [] { return WriteToAppDesktop::create().release(); });
}

Geocoder &AppContext::geocoder()
{
    // Keeps the spacing for the whole run; a search waiting for its turn
    // when it goes ends as failed.
    return made(m_geocoder, [this] { return new Geocoder(scheduler(), network()); });
}

PlaceFinder &AppContext::places()
{
    // The place finder goes through the geocoder, so it shares the geocoder's one-request-a-second
    // spacing.
    return made(m_places, [this] { return PlaceFinder::through(geocoder()).release(); });
}

CurrentLocation &AppContext::currentLocation()
{
    return made(m_currentLocation, [] { return new GeoClueLocation; });
}

TTSManager &AppContext::speech()
{
    return made(m_speech, [this] {
        TTSManager::Parts parts;
        parts.keychain = &keychain();
        return new TTSManager(settings(), network(), std::move(parts));
    });
}

TimerAlerts &AppContext::timerAlerts()
{
    // speech() is called inside the alert, so the speech output is made only when a timer first
    // ends and not when the alerts are made.
    return made(m_timerAlerts, [this] {
        // Nothing waits for the speech to end: the timer's work is done.
        return TimerAlerts::desktop([this](const QString &text) { speech().speak(text); }).release();
    });
}

AgentProxy &AppContext::agentProxy()
{
    // Building the proxy makes the keychain, skills, settings, network and Notion sign-in. Its
    // Notion workspace has its own NotionAPI, separate from the tools' one, and the calendar
    // summary gets a getter, so the calendars are made only when it reads them.
    return made(m_agentProxy, [this] {
        // The agent's first request describes the Notion workspace and the
        // calendars; both are read only once the agent is first used.
        AgentProxy::Services services;
        services.keychain = &keychain();
        services.skills = &skills();
        services.defaults = &settings();
        services.network = &network();
        services.notion = std::make_shared<NotionWorkspace>(std::make_shared<NotionAPI>(
            network(), NotionAPI::requestTimeout, &notionSignIn(), &settings()));
        services.calendars = std::make_shared<CalendarFolderSummary>(
            settings(), [this]() -> CalendarFolderAPI & { return calendars(); });
        return new AgentProxy(std::move(services));
    });
}

ConversationKeeper &AppContext::conversationKeeper()
{
    return made(m_conversationKeeper, [this] {
        ConversationKeeper::Parts parts;
        parts.proxy = &agentProxy();
        // The settings, network and database are fetched each time a conversation is summarized,
        // so the keeper can be made without opening the database.
        parts.summarize = [this](QList<ConversationMessage> record) {
            ConversationSummary::Services services;
            services.defaults = &settings();
            services.network = &network();
            services.database = &database();
            // The task runs to its end on its own once dropped.
            ConversationSummary::summarizeConversation(std::move(record), services);
        };
        return new ConversationKeeper(std::move(parts));
    });
}

AgentToastController &AppContext::toasts()
{
    return made(m_toasts, [this] { return new AgentToastController(scheduler(), compositor()); });
}

QThreadPool &AppContext::fileWorkers()
{
    return made(m_fileWorkers, [] { return new QThreadPool; });
}

AgentToolRegistry &AppContext::tools()
{
    return made(m_tools, [this] {
        // The providers hold this context, so the registry must go before it; m_tools is declared
        // last and is therefore destroyed first. Connecting the three sign-ins here also makes
        // them, along with the launcher, network, keychain and settings.
        auto *tools = new AgentToolRegistry(AgentTools::providers(*this));
        // A service connected or disconnected rebuilds the agent's tool list.
        for (OAuthState *signIn : std::initializer_list<OAuthState *>{&googleSignIn(), &notionSignIn(), &spotifySignIn()})
            QObject::connect(signIn, &OAuthState::accountChanged, tools, &AgentToolRegistry::registerTools);
        return tools;
    });
}

// Each call makes a new session. The parts make the speech output, the proxy, the tools and the
// keeper if they do not exist yet, while refreshUserContext looks up the proxy and the database
// only when it runs.
std::shared_ptr<AgentSession> AppContext::makeAgentSession()
{
    AgentSession::Parts parts;
    parts.tts = &speech();
    parts.proxy = &agentProxy();
    parts.tools = &tools();
    parts.keeper = &conversationKeeper();
    parts.refreshUserContext = [this] { UserContext::buildUserContext(agentProxy(), database()); };
    // The last owner may let go while the session is still on the call
    // stack (its turn returning); it goes once that is over.
    return std::shared_ptr<AgentSession>(new AgentSession(std::move(parts)),
                                         [](AgentSession *session) { session->deleteLater(); });
}
