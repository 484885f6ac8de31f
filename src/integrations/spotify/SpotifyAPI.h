#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class KeychainHelper;
class Launcher;
class QNetworkAccessManager;
class SpotifyDesktopApp;

// The Spotify Web API as the agent's tools use it. Each request reads the
// access token from the keyring when it is sent and carries it to the API
// host only. Failures are thrown as SpotifyError (SystemError for the network
// and for a body that is not JSON); the client renews no token itself: the
// tools do that once and repeat the call. Main thread only.
class SpotifyAPI
{
public:
    // One item that the latest search listed, for the now-playing toast.
    struct SearchResult
    {
        QString name;
        QString artist; // empty for artists and episodes
        QString uri;
        std::optional<QString> imageURL;

        bool operator==(const SearchResult &) const = default;
    };

    using Sleeper = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    // Every request to the API may take this long.
    static constexpr std::chrono::milliseconds requestTimeout{15000};
    // After asking the desktop to start Spotify, before its device is looked
    // for; then between two looks.
    static constexpr std::chrono::milliseconds launchWait{3000};
    static constexpr std::chrono::milliseconds deviceRetryWait{2000};
    static constexpr int deviceLookups = 3;

    struct Options
    {
        std::chrono::milliseconds timeout = requestTimeout;
        // The Spotify application on this desktop; nullptr: the one on the
        // user's session bus, started through the launcher, reached at first
        // need.
        SpotifyDesktopApp *desktopApp = nullptr;
        // How the device discovery waits; empty: a timer.
        Sleeper sleep;
        // Holds the access token (required).
        KeychainHelper *keychain = nullptr;
    };

    // `launcher` starts the desktop application; requests go out on
    // `network`. Both, and the options' keychain, outlive this client.
    SpotifyAPI(Launcher &launcher, QNetworkAccessManager &network, Options options);
    ~SpotifyAPI();
    SpotifyAPI(const SpotifyAPI &) = delete;
    SpotifyAPI &operator=(const SpotifyAPI &) = delete;

    // The numbered lines of each section (tracks, artists, albums, shows,
    // episodes), or the "no results" text. `types` is our own list of item
    // kinds, sent as it is.
    QCoro::Task<QString> search(QString query, QString types, int limit);
    // Starts playback of a track or episode (`uri`), a context (an album,
    // artist, playlist or show URI, or `contextUri`), or resumes. Without a
    // device, a computer or phone is preferred; when Spotify has no active
    // device, the desktop application is started and its device awaited.
    QCoro::Task<QString> play(std::optional<QString> uri, std::optional<QString> contextUri,
                              std::optional<QString> deviceId = std::nullopt);
    // The level is kept within 0 to 100.
    QCoro::Task<QString> setVolume(qint64 percent, std::optional<QString> deviceId = std::nullopt);
    // The id of the first computer, else of the first phone; none when there
    // is none or the list could not be read. Never throws.
    QCoro::Task<std::optional<QString>> devices();
    QCoro::Task<QString> recentlyPlayed(int limit);
    QCoro::Task<QString> playlists(int limit);
    // Throws SpotifyError::invalidURL for an id that could leave its place
    // in the path (see encodedId()).
    QCoro::Task<QString> showEpisodes(QString showId, qint64 limit);
    QCoro::Task<QString> currentlyPlaying();

    // `path` begins with "/" and may carry a query whose values are encoded
    // already. The answer is an object: an empty body or JSON of another
    // kind gives the empty object.
    QCoro::Task<QJsonObject> get(QString path);
    QCoro::Task<QJsonObject> put(QString path, std::optional<QJsonObject> body = std::nullopt);
    QCoro::Task<QJsonObject> post(QString path, std::optional<QJsonObject> body = std::nullopt);
    QCoro::Task<QJsonObject> deleteResource(QString path);

    // Replaces lastSearchResults() with the items listed.
    QString formatSearchResults(const QJsonObject &answer);
    QList<SearchResult> lastSearchResults() const { return m_lastSearchResults; }

    // A value for a query, every character outside the unreserved set
    // percent-encoded ("&", "+", "?", "#", "=" and spaces included).
    static QString encodedValue(const QString &value);
    // An identifier that came from the model, encoded for a path segment or
    // a query value. An empty one, a lone ".", or one holding "/", "?", "#"
    // or ".." could point the request at another resource and is refused
    // with SpotifyError::invalidURL.
    static QString encodedId(const QString &id);

    // The API's root: the Spotify base address (TARNEL_SPOTIFY_URL) + "/v1".
    static QString baseURL();

private:
    QCoro::Task<QJsonObject> request(QByteArray method, QString path, std::optional<QJsonObject> body);
    QCoro::Task<QString> discoverDeviceAndPlay(std::optional<QJsonObject> body);
    QCoro::Task<> sleep(std::chrono::milliseconds duration);
    SpotifyDesktopApp &desktopApp();

    std::chrono::milliseconds m_timeout;
    Launcher &m_launcher;
    QNetworkAccessManager &m_network;
    SpotifyDesktopApp *m_desktopApp;
    std::unique_ptr<SpotifyDesktopApp> m_ownDesktopApp;
    Sleeper m_sleep;
    KeychainHelper *m_keychain;
    QList<SearchResult> m_lastSearchResults;
};
