/*
 * Calls the Spotify Web API and turns its JSON answers into numbered text lines, each ending with
 * the item's URI, for the agent to read. Every call goes through `request`, which reads the access
 * token from the keyring, builds the URL from the service base plus "/v1" and the given path,
 * sends it with a bearer header and returns the answer's JSON object. `formatSearchResults` also
 * keeps the structured hits of the last search in `m_lastSearchResults`. `play` tries a sequence
 * of targets: a given device, then a preferred one, then the active one. If none answers, it
 * starts the desktop app and polls the device list, waiting through `sleep`, which can be
 * injected.
 */
#include "integrations/spotify/SpotifyAPI.h"


#include "core/Endpoints.h"
#include "integrations/IntegrationsLog.h"
#include "integrations/common/JsonHttp.h"
#include "integrations/common/JsonRead.h"
#include "core/KeychainHelper.h"
#include "platform/desktop/Launcher.h"
#include "platform/network/NetworkAccess.h"
#include "core/Localization.h"
#include "integrations/common/ServiceAnswer.h"
#include "integrations/common/ServiceErrors.h"
#include "integrations/spotify/SpotifyDesktopApp.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTimer>

#include <algorithm>

namespace {

const QString kEmDash = QStringLiteral(" \u2014 ");

QString name(const QJsonObject &item)
{
    return JsonRead::text(item, QStringLiteral("name"), QStringLiteral("?"));
}

QString uri(const QJsonObject &item)
{
    return JsonRead::text(item, QStringLiteral("uri"));
}

// The names of the item's artists joined by ", "; "?" when the item has no
// list of artist objects, the empty text for an empty list.
QString artists(const QJsonObject &item)
{
    // Worked cases: [{"name":"A"},{"name":"B"}] gives "A, B"; [{"name":"A"},3] gives "?" because
    // one element is not an object; an element with no "name" is skipped.
    const QJsonValue value = item.value(QStringLiteral("artists"));
    if (!value.isArray())
        return QStringLiteral("?");
    const QJsonArray list = value.toArray();
    QStringList names;
    for (const QJsonValue &element : list) {
        if (!element.isObject())
            return QStringLiteral("?");
        if (const std::optional<QString> artistName = JsonRead::optionalText(element.toObject(), QStringLiteral("name")))
            names << *artistName;
    }
    return names.join(QStringLiteral(", "));
}

QString firstArtist(const QJsonObject &item)
{
    const QList<QJsonObject> list = JsonRead::objects(item, QStringLiteral("artists"));
    // Only the first artist's name is used, for album lines. An empty or missing list gives "?".
    return list.isEmpty() ? QStringLiteral("?") : name(list.constFirst());
}

// The "url" of the first picture in the object's "images".
std::optional<QString> firstImage(const QJsonObject &object)
{
    const QJsonArray images = JsonRead::array(object, QStringLiteral("images"));
    // No picture if the list is empty or its first entry is not an object. Later entries are never
    // looked at.
    if (images.isEmpty() || !images.first().isObject())
        return std::nullopt;
    return JsonRead::optionalText(images.first().toObject(), QStringLiteral("url"));
}

QString numbered(int index, const QString &rest)
{
    return QString::number(index) + QStringLiteral(". ") + rest;
}

QString withUri(const QString &line, const QString &itemUri)
{
    return line + QStringLiteral(" (uri: ") + itemUri + QLatin1Char(')');
}

// Whether a play body names a context (an album, artist, playlist or show)
// rather than a list of tracks.
bool isContextUri(const QString &value)
{
    // A plain substring test on the URI. "spotify:track:x" matches none of the markers, so it is
    // sent as a one-track list.
    for (const char *kind : {":show:", ":album:", ":artist:", ":playlist:"}) {
        if (value.contains(QLatin1String(kind)))
            return true;
    }
    return false;
}

std::optional<QJsonObject> playBody(const std::optional<QString> &uri, const std::optional<QString> &contextUri)
{
    // A given `uri` wins over `contextUri`. With neither, the play request carries no body.
    if (uri) {
        if (isContextUri(*uri))
            return QJsonObject{{QStringLiteral("context_uri"), *uri}};
        return QJsonObject{{QStringLiteral("uris"), QJsonArray{*uri}}};
    }
    if (contextUri)
        return QJsonObject{{QStringLiteral("context_uri"), *contextUri}};
    return std::nullopt;
}

QString playPath(const std::optional<QString> &deviceId)
{
    QString path = QStringLiteral("/me/player/play");
    // The device id is percent-encoded, so an id such as "a b" becomes "a%20b" in the query.
    if (deviceId)
        path += QStringLiteral("?device_id=") + SpotifyAPI::encodedValue(*deviceId);
    return path;
}

// The first device of the given type, when it has an id.
std::optional<QString> deviceOfType(const QList<QJsonObject> &devices, const QString &type)
{
    const auto found = std::find_if(devices.begin(), devices.end(), [&type](const QJsonObject &device) {
        return JsonRead::optionalText(device, QStringLiteral("type")) == type;
    });
    // Only the first device of that type counts. If it has no id the result is empty, even when a
    // later device of the same type has one.
    if (found == devices.end())
        return std::nullopt;
    return JsonRead::optionalText(*found, QStringLiteral("id"));
}

} // namespace

SpotifyAPI::SpotifyAPI(Launcher &launcher, QNetworkAccessManager &network, Options options)
    : m_timeout(options.timeout)
    , m_launcher(launcher)
    , m_network(network)
    , m_desktopApp(options.desktopApp)
    , m_sleep(std::move(options.sleep))
    , m_keychain(options.keychain)
{
    // Precondition: a keyring is required, since every request reads its token from it.
    Q_ASSERT(m_keychain);
}

SpotifyAPI::~SpotifyAPI() = default;

QString SpotifyAPI::baseURL()
{
    return Endpoints::base(Endpoints::Service::Spotify).toString(QUrl::FullyEncoded) + QStringLiteral("/v1");
}

QString SpotifyAPI::encodedValue(const QString &value)
{
    // Uses `QUrl`'s default set, which keeps only letters, digits and "-._~". So "a b/c" becomes
    // "a%20b%2Fc".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString SpotifyAPI::encodedId(const QString &id)
{
    // An empty id or a lone dot vanishes from the path, which then names
    // another resource.
    if (id.isEmpty() || id == QLatin1String(".") || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('?'))
        || id.contains(QLatin1Char('#')) || id.contains(QLatin1String(".."))) {
        // The check runs before any request, so the whole call fails with `invalidURL` and nothing
        // is sent. An id such as "37i9dQ" passes and is only percent-encoded.
        qCInfo(lcIntegrations) << "spotify: an identifier that would change the request was refused";
        throw SpotifyError::invalidURL();
    }
    return encodedValue(id);
}

QCoro::Task<QJsonObject> SpotifyAPI::request(QByteArray method, QString path, std::optional<QJsonObject> body)
{
    // Taken before the keyring is asked: the caller need not keep this
    // object meanwhile.
    const QString base = baseURL();
    const auto timeout = m_timeout;
    QNetworkAccessManager &network = m_network;
    QCoro::Task<std::optional<QString>> reading = m_keychain->readAsync(QStringLiteral("spotify_access_token"));
    const std::optional<QString> token = co_await std::move(reading);
    // An empty keyring entry fails as `noToken` before any URL is built.
    if (!token)
        throw SpotifyError::noToken();
    // `path` is appended as given, so it must start with "/" and any values in its query must
    // already be encoded. StrictMode parsing plus the scheme and host checks reject a malformed
    // base or path.
    const QUrl url(base + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw SpotifyError::invalidURL();
    QCoro::Task<HttpAnswer> sending =
        JsonHttp::send(network, JsonHttp::bearerRequest(method, url, *token, body, timeout), JsonHttp::checkSpotify);
    const HttpAnswer answer = co_await std::move(sending);
    co_return JsonHttp::bodyObject(answer);
}

QCoro::Task<QJsonObject> SpotifyAPI::get(QString path)
{
    // These four wrappers only fix the HTTP method; a body is sent only by PUT and POST.
    return request(QByteArrayLiteral("GET"), std::move(path), std::nullopt);
}

QCoro::Task<QJsonObject> SpotifyAPI::put(QString path, std::optional<QJsonObject> body)
{
    return request(QByteArrayLiteral("PUT"), std::move(path), std::move(body));
}

QCoro::Task<QJsonObject> SpotifyAPI::post(QString path, std::optional<QJsonObject> body)
{
    return request(QByteArrayLiteral("POST"), std::move(path), std::move(body));
}

QCoro::Task<QJsonObject> SpotifyAPI::deleteResource(QString path)
{
    return request(QByteArrayLiteral("DELETE"), std::move(path), std::nullopt);
}

QCoro::Task<QString> SpotifyAPI::search(QString query, QString types, int limit)
{
    // Only the query is encoded; `types` goes into the URL as given, so a list like "track,album"
    // keeps its commas.
    const QJsonObject answer = co_await get(QStringLiteral("/search?q=") + encodedValue(query) + QStringLiteral("&type=")
                                            + types + QStringLiteral("&limit=") + QString::number(limit));
    co_return formatSearchResults(answer);
}

QString SpotifyAPI::formatSearchResults(const QJsonObject &answer)
{
    // Cleared on every call, so the stored hits always belong to the latest answer. Their order
    // matches the returned lines.
    m_lastSearchResults.clear();

    struct Section
    {
        const char *key;
        int maximum;
    };
    // Order and caps of the output: up to 5 tracks, then up to 3 of each other kind, at most 17
    // lines. Numbering restarts at 1 in each section.
    static const Section sections[] = {{"tracks", 5}, {"artists", 3}, {"albums", 3}, {"shows", 3}, {"episodes", 3}};

    QStringList lines;
    for (const Section &section : sections) {
        const QString key = QLatin1String(section.key);
        const QList<QJsonObject> items = JsonRead::objects(JsonRead::object(answer, key), QStringLiteral("items"));
        for (int index = 0; index < std::min<qsizetype>(items.size(), section.maximum); ++index) {
            const QJsonObject &item = items.at(index);
            const int n = index + 1;
            SearchResult result{name(item), QString(), uri(item), firstImage(item)};
            QString line;
            if (key == QLatin1String("tracks")) {
                result.artist = artists(item);
                // A track's picture is its album's first image, replacing the one read from the
                // track itself above.
                result.imageURL = firstImage(JsonRead::object(item, QStringLiteral("album")));
                // Example: a track "Song" by A and B with URI u becomes "1. [track] Song — A, B
                // (uri: u)".
                line = numbered(n, QStringLiteral("[track] ") + result.name + kEmDash + result.artist);
            } else if (key == QLatin1String("artists")) {
                line = numbered(n, QStringLiteral("[artist] ") + result.name);
            } else if (key == QLatin1String("albums")) {
                result.artist = firstArtist(item);
                line = numbered(n, QStringLiteral("[album] ") + result.name + kEmDash + result.artist);
            } else if (key == QLatin1String("shows")) {
                // For shows the artist field holds the publisher.
                result.artist = JsonRead::text(item, QStringLiteral("publisher"), QStringLiteral("?"));
                line = numbered(n, QStringLiteral("[podcast] ") + result.name + kEmDash + result.artist);
            } else {
                line = numbered(n, QStringLiteral("[episode] ") + result.name);
            }
            lines << withUri(line, result.uri);
            m_lastSearchResults.append(result);
        }
    }
    if (lines.isEmpty())
        return L(QStringLiteral("api_no_result"));
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<QString> SpotifyAPI::play(std::optional<QString> uri, std::optional<QString> contextUri,
                                      std::optional<QString> deviceId)
{
    const std::optional<QJsonObject> body = playBody(uri, contextUri);
    if (deviceId) {
        // With an explicit device, any failure goes straight to the caller, with no fallback.
        co_await put(playPath(deviceId), body);
        co_return L(QStringLiteral("api_playback_started"));
    }

    // `devices` returns nothing on any error, so a failing device list just skips this step.
    if (const std::optional<QString> preferred = co_await devices()) {
        bool played = false;
        try {
            co_await put(playPath(preferred), body);
            played = true;
        } catch (...) {
            // The device may have gone; the active one, if any, still plays.
            qCInfo(lcIntegrations).noquote() << "spotify play on the preferred device failed:" << failureText()
                                             << "- trying the active one";
        }
        if (played)
            co_return L(QStringLiteral("api_playback_started"));
    }

    bool noActiveDevice = false;
    try {
        // With no device id, the service's active device is used. Only a 404 `ApiError` counts as
        // "no active device"; any other failure is rethrown.
        co_await put(playPath(std::nullopt), body);
    } catch (const SpotifyError &error) {
        if (error.kind() != SpotifyError::Kind::ApiError || error.status() != 404)
            throw;
        noActiveDevice = true;
    }
    if (!noActiveDevice)
        co_return L(QStringLiteral("api_playback_started"));
    co_return co_await discoverDeviceAndPlay(body);
}

QCoro::Task<QString> SpotifyAPI::discoverDeviceAndPlay(std::optional<QJsonObject> body)
{
    qCInfo(lcIntegrations) << "spotify has no active device; looking for the desktop app";
    // The app is started only if it is not already running. After starting it, the code waits
    // `launchWait` once before the first lookup.
    if (!co_await desktopApp().isRunning()) {
        // Whether the start worked shows in the device list below.
        desktopApp().open();
        co_await sleep(launchWait);
    }
    // Makes up to `deviceLookups` reads of the device list, sleeping `deviceRetryWait` only
    // between them. With 3 lookups that is 3 reads and 2 sleeps.
    for (int lookup = 1;; ++lookup) {
        const QJsonObject answer = co_await get(QStringLiteral("/me/player/devices"));
        const QList<QJsonObject> found = JsonRead::objects(answer, QStringLiteral("devices"));
        if (!found.isEmpty()) {
            // Only the first listed device is tried, whatever its type. If it has no id, the loop
            // waits and reads the list again.
            const QJsonObject device = found.constFirst();
            if (const std::optional<QString> id = JsonRead::optionalText(device, QStringLiteral("id"))) {
                co_await put(playPath(id), body);
                co_return QStringLiteral("Lecture lancee sur ")
                    + JsonRead::text(device, QStringLiteral("name"), QStringLiteral("Spotify"));
            }
        }
        if (lookup >= deviceLookups)
            break;
        co_await sleep(deviceRetryWait);
    }
    qCInfo(lcIntegrations) << "spotify device discovery gave up";
    co_return QStringLiteral("Spotify ouvert mais aucun appareil detecte. Lance une musique manuellement dans Spotify "
                             "puis reessaie.");
}

QCoro::Task<std::optional<QString>> SpotifyAPI::devices()
{
    QJsonObject answer;
    try {
        answer = co_await get(QStringLiteral("/me/player/devices"));
    } catch (...) {
        qCInfo(lcIntegrations).noquote() << "spotify device list not read:" << failureText();
        co_return std::nullopt;
    }
    const QList<QJsonObject> list = JsonRead::objects(answer, QStringLiteral("devices"));
    // A computer is preferred over a smartphone. Devices of any other type are never chosen here.
    if (std::optional<QString> computer = deviceOfType(list, QStringLiteral("Computer")))
        co_return computer;
    co_return deviceOfType(list, QStringLiteral("Smartphone"));
}

QCoro::Task<QString> SpotifyAPI::setVolume(qint64 percent, std::optional<QString> deviceId)
{
    // The level is clamped before use: 150 becomes "100" and -5 becomes "0". The reply reports the
    // clamped value.
    const QString level = QString::number(std::clamp<qint64>(percent, 0, 100));
    QString path = QStringLiteral("/me/player/volume?volume_percent=") + level;
    if (deviceId)
        path += QStringLiteral("&device_id=") + encodedValue(*deviceId);
    co_await put(path);
    co_return QStringLiteral("Volume regle a ") + level + QLatin1Char('%');
}

QCoro::Task<QString> SpotifyAPI::recentlyPlayed(int limit)
{
    const QJsonObject answer = co_await get(QStringLiteral("/me/player/recently-played?limit=") + QString::number(limit));
    const QList<QJsonObject> items = JsonRead::objects(answer, QStringLiteral("items"));
    if (items.isEmpty())
        co_return L(QStringLiteral("api_no_history"));
    QStringList lines;
    for (int index = 0; index < items.size(); ++index) {
        // An entry without a track object still takes its own numbered "?" line, so line numbers
        // keep matching history positions.
        const std::optional<QJsonObject> track = JsonRead::optionalObject(items.at(index), QStringLiteral("track"));
        if (!track)
            lines << numbered(index + 1, QStringLiteral("?"));
        else
            lines << withUri(numbered(index + 1, name(*track) + kEmDash + artists(*track)), uri(*track));
    }
    co_return lines.join(QLatin1Char('\n'));
}

QCoro::Task<QString> SpotifyAPI::playlists(int limit)
{
    const QJsonObject answer = co_await get(QStringLiteral("/me/playlists?limit=") + QString::number(limit));
    const QList<QJsonObject> items = JsonRead::objects(answer, QStringLiteral("items"));
    if (items.isEmpty())
        co_return L(QStringLiteral("api_no_playlist"));
    QStringList lines;
    for (int index = 0; index < items.size(); ++index) {
        const QJsonObject &playlist = items.at(index);
        // The track count defaults to 0 when "tracks" or its "total" is missing.
        const qint64 total = JsonRead::integer(JsonRead::object(playlist, QStringLiteral("tracks")), QStringLiteral("total"), 0);
        lines << withUri(numbered(index + 1, name(playlist) + QStringLiteral(" (") + QString::number(total)
                                                 + QStringLiteral(" titres)")),
                         uri(playlist));
    }
    co_return lines.join(QLatin1Char('\n'));
}

QCoro::Task<QString> SpotifyAPI::showEpisodes(QString showId, qint64 limit)
{
    // `encodedId` may throw here, before the path is complete, so a refused id sends no request.
    const QString path = QStringLiteral("/shows/") + encodedId(showId) + QStringLiteral("/episodes?limit=")
        + QString::number(limit) + QStringLiteral("&market=FR");
    const QJsonObject answer = co_await get(path);
    const QList<QJsonObject> items = JsonRead::objects(answer, QStringLiteral("items"));
    if (items.isEmpty())
        co_return QStringLiteral("Aucun episode trouve");
    QStringList lines;
    for (int index = 0; index < items.size(); ++index) {
        const QJsonObject &episode = items.at(index);
        // Integer division rounds down: 3,599,999 ms shows as 59 min.
        const qint64 minutes = JsonRead::integer(episode, QStringLiteral("duration_ms"), 0) / 60000;
        const QString released = JsonRead::text(episode, QStringLiteral("release_date"));
        // The description is cut to its first 80 characters, and "..." is added whether or not
        // anything was cut.
        const QString description = ServiceAnswer::firstCharacters(JsonRead::text(episode, QStringLiteral("description")), 80);
        lines << withUri(numbered(index + 1, name(episode) + QStringLiteral(" (") + QString::number(minutes)
                                                 + QStringLiteral(" min, ") + released + QLatin1Char(')') + kEmDash
                                                 + description + QStringLiteral("...")),
                         uri(episode));
    }
    co_return lines.join(QLatin1Char('\n'));
}

QCoro::Task<QString> SpotifyAPI::currentlyPlaying()
{
    const QJsonObject answer = co_await get(QStringLiteral("/me/player/currently-playing"));
    const std::optional<QJsonObject> item = JsonRead::optionalObject(answer, QStringLiteral("item"));
    // An answer without an "item" object counts as nothing playing.
    if (!item)
        co_return L(QStringLiteral("api_no_playing"));
    // A missing "is_playing" is read as false, so the line then says paused.
    const bool playing = JsonRead::boolean(answer, QStringLiteral("is_playing"), false);
    co_return L(playing ? QStringLiteral("api_playing") : QStringLiteral("api_paused")) + QStringLiteral(" : ")
        + name(*item) + kEmDash + artists(*item);
}

QCoro::Task<> SpotifyAPI::sleep(std::chrono::milliseconds duration)
{
    // An injected sleep, when given, replaces the real timer for every wait in device discovery.
    if (m_sleep)
        co_await m_sleep(duration);
    else
        co_await QCoro::sleepFor(duration);
}

SpotifyDesktopApp &SpotifyAPI::desktopApp()
{
    // An injected app object wins. Otherwise one is created on first use on the session D-Bus and
    // then kept for later calls.
    if (m_desktopApp)
        return *m_desktopApp;
    if (!m_ownDesktopApp)
        m_ownDesktopApp = std::make_unique<SpotifyDesktopApp>(QDBusConnection::sessionBus(), m_launcher);
    return *m_ownDesktopApp;
}
