#pragma once

#include <functional>
#include <memory>

class AgentProxy;
class AppNotifications;
class CompositorWatch;
class GoogleOAuth;
class KeychainHelper;
class Launcher;
class MicrophoneManager;
class NetworkAccess;
class NotionOAuth;
class Permissions;
class QNetworkAccessManager;
class QThreadPool;
class Scheduler;
class SecretStore;
class SkillManager;
class SpeechKeeper;
class SpotifyAPI;
class SpotifyOAuth;
class UserDefaults;
class AgentSession;
class AgentToastController;
class AgentToolRegistry;
class CalendarFolderAPI;
class AuthManager;
class ConversationKeeper;
class CustomPromptStore;
class CurrentLocation;
class DatabaseManager;
class Geocoder;
class MediaPlayers;
class MusicLibrary;
class PlaceFinder;
class ProcessRunner;
class TTSManager;
class TimerAlerts;
class UserDataStore;
class WriteToAppDesktop;

// The application's services, owned in one place. Made in main before the
// delegate and destroyed after it, while the application object still
// exists. Each service is made at its first use (launch needs few of them),
// after the services it uses; they are members in the order of their
// dependencies and go in the reverse order, whenever each was made, so a
// service outlives everything that uses it (the tools' bodies included),
// and every worker pool is waited for by its owner before the owner goes.
// Code below the application receives these services through its
// constructor or its Parts, never through a global. Main thread only.
class AppContext
{
public:
    // `secrets` holds the user's secrets; the desktop's keyring when empty.
    explicit AppContext(std::shared_ptr<SecretStore> secrets = {});
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    // The user's settings, made first and gone last.
    UserDefaults &settings();
    // The user's secrets (the OpenAI key, the services' tokens).
    KeychainHelper &keychain();
    // The desktop's notifications, the timers, and what opens files, links
    // and programs.
    AppNotifications &notifications();
    Scheduler &scheduler();
    Launcher &launcher();
    // The one network access manager of the main thread, and the uploads'
    // thread.
    NetworkAccess &networkAccess();
    QNetworkAccessManager &network();
    // Whether a compositor draws see-through windows now.
    CompositorWatch &compositor();
    // The microphones, and the desktop's access rights and their panes.
    MicrophoneManager &microphones();
    Permissions &permissions();
    // The one owner of the recordings of both roads, made at launch; it keeps
    // a dictation's speech that waits for its text when the context goes.
    SpeechKeeper &speechKeeper();
    // The user's skills file.
    SkillManager &skills();
    // The three services' sign-ins, and Spotify's client.
    GoogleOAuth &googleSignIn();
    NotionOAuth &notionSignIn();
    SpotifyOAuth &spotifySignIn();
    SpotifyAPI &spotify();

    // The user's local account, which the onboarding names.
    AuthManager &account();
    // The dictation's rewriting profiles, and the user's vocabulary and
    // template variables.
    CustomPromptStore &prompts();
    UserDataStore &userData();
    // The memories database, opened at its first use.
    DatabaseManager &database();
    // The user's calendar folders, as the agent's calendar and reminder
    // tools and its first request see them.
    CalendarFolderAPI &calendars();
    // What the desktop tools act through: programs, the session's media
    // players, the music folder, the window in front and synthetic keys,
    // the place search (one request a second) and the user's position.
    ProcessRunner &processes();
    MediaPlayers &mediaPlayers();
    MusicLibrary &musicLibrary();
    WriteToAppDesktop &writeToAppDesktop();
    Geocoder &geocoder();
    PlaceFinder &places();
    CurrentLocation &currentLocation();
    // The spoken replies' speech output.
    TTSManager &speech();
    // How the agent's timers end: a notification, then the speech output.
    TimerAlerts &timerAlerts();
    // The agent's backend client, which keeps the conversation.
    AgentProxy &agentProxy();
    // Keeps the last conversation for a while after agent mode ends.
    ConversationKeeper &conversationKeeper();
    // The agent's 49 tools, reaching the services below.
    AgentToolRegistry &tools();
    // The agent's toast (the now-playing card).
    AgentToastController &toasts();
    // Where the tools read and write the user's notes, mail, contacts and
    // documents; waited for once the tools have gone.
    QThreadPool &fileWorkers();

    // A new agent conversation over these services; it goes on the event
    // loop's next turn once its last owner lets go.
    std::shared_ptr<AgentSession> makeAgentSession();

private:
    // The service in `slot`, made by `make` (which returns a new one) when
    // missing.
    template <class T, class Make>
    static T &made(std::unique_ptr<T> &slot, Make make);

    // In the order of their dependencies: destroyed from the bottom up.
    std::unique_ptr<UserDefaults> m_settings;
    std::shared_ptr<SecretStore> m_secrets;
    std::unique_ptr<KeychainHelper> m_keychain;
    std::unique_ptr<AppNotifications> m_notifications;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<Launcher> m_launcher;
    std::unique_ptr<CompositorWatch> m_compositor;
    std::unique_ptr<NetworkAccess> m_networkAccess;
    std::unique_ptr<MicrophoneManager> m_microphones;
    std::unique_ptr<SpeechKeeper> m_speechKeeper;
    std::unique_ptr<Permissions> m_permissions;
    std::unique_ptr<SkillManager> m_skills;
    std::unique_ptr<NotionOAuth> m_notionSignIn;
    std::unique_ptr<SpotifyOAuth> m_spotifySignIn;
    std::unique_ptr<GoogleOAuth> m_googleSignIn;
    std::unique_ptr<SpotifyAPI> m_spotify;
    std::unique_ptr<AuthManager> m_account;
    std::unique_ptr<CustomPromptStore> m_prompts;
    std::unique_ptr<UserDataStore> m_userData;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<CalendarFolderAPI> m_calendars;
    std::unique_ptr<ProcessRunner> m_processes;
    std::unique_ptr<MediaPlayers> m_mediaPlayers;
    std::unique_ptr<MusicLibrary> m_musicLibrary;
    std::unique_ptr<WriteToAppDesktop> m_writeToAppDesktop;
    std::unique_ptr<Geocoder> m_geocoder;
    std::unique_ptr<PlaceFinder> m_places;
    std::unique_ptr<CurrentLocation> m_currentLocation;
    std::unique_ptr<TTSManager> m_speech;
    std::unique_ptr<TimerAlerts> m_timerAlerts;
    std::unique_ptr<AgentProxy> m_agentProxy;
    std::unique_ptr<ConversationKeeper> m_conversationKeeper;
    std::unique_ptr<AgentToastController> m_toasts;
    std::unique_ptr<QThreadPool> m_fileWorkers;
    std::unique_ptr<AgentToolRegistry> m_tools;
};
