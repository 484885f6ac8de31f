/*
 * Sets up the Spotify connection on top of OAuthState. defaultSettings picks the client id and
 * redirect page, and startAuthorization builds the accounts service's /authorize address from them
 * and the scopes; OAuthState then adds the fresh "state" and opens the page. The code exchange and
 * each renewal reach the backend's Spotify token function through postToTokenFunction, which turns
 * a missing address, a status other than 200 or a body that is no JSON object into a SpotifyError.
 * hasSpotifyToken reads the keyring on its own, without a connection object.
 */
#include "integrations/oauth/SpotifyOAuth.h"

#include "integrations/IntegrationsLog.h"
#include "core/KeychainHelper.h"
#include "integrations/common/ServiceAnswer.h"
#include "integrations/common/ServiceConfig.h"
#include "integrations/common/ServiceErrors.h"
#include "platform/desktop/Launcher.h"
#include "platform/network/NetworkAccess.h"

#include <tarnel/BuildConfig.h>

#include <QCoreApplication>

namespace {

const QString kAccessToken = QStringLiteral("spotify_access_token");
const QString kRefreshToken = QStringLiteral("spotify_refresh_token");

} // namespace

OAuthSettings SpotifyOAuth::defaultSettings(Launcher &browser, QNetworkAccessManager &network, KeychainHelper &keychain)
{
    OAuthSettings settings;
    settings.opener = &browser;
    settings.network = &network;
    settings.keychain = &keychain;
    // Each value is looked up under the environment variable named here, with the build value as
    // the fallback.
    settings.clientId = ServiceConfig::value("TARNEL_SPOTIFY_CLIENT_ID", BuildConfig::spotifyClientId);
    settings.redirectUri = ServiceConfig::value("TARNEL_SPOTIFY_REDIRECT_URL", BuildConfig::spotifyRedirectUrl);
    return settings;
}

QString SpotifyOAuth::scopes()
{
    return QStringLiteral("user-modify-playback-state user-read-playback-state user-read-currently-playing "
                          "user-library-read user-library-modify user-read-recently-played playlist-read-private "
                          "playlist-modify-private user-top-read");
}

QUrl SpotifyOAuth::accountsBase()
{
    return ServiceConfig::base("TARNEL_SPOTIFY_ACCOUNTS_URL", BuildConfig::spotifyAccountsUrl);
}

SpotifyOAuth::SpotifyOAuth(OAuthSettings settings, QObject *parent)
    : OAuthState("spotify", kAccessToken, kRefreshToken, std::move(settings), parent)
{
}

void SpotifyOAuth::startAuthorization()
{
    // With no client id no page opens and isAuthorizing stays false; only the error text is
    // published.
    if (clientId().isEmpty()) {
        setError(QStringLiteral("Spotify non configure."));
        return;
    }
    QUrl url = accountsBase();
    // Replaces whatever path the base carries; the query is added by openConsentPage.
    url.setPath(QStringLiteral("/authorize"));
    // The scopes go as one space-separated value, which openConsentPage percent-encodes with the
    // rest.
    openConsentPage(url, {{QStringLiteral("client_id"), clientId()},
                          {QStringLiteral("response_type"), QStringLiteral("code")},
                          {QStringLiteral("redirect_uri"), redirectUri()},
                          {QStringLiteral("scope"), scopes()}});
}

std::exception_ptr SpotifyOAuth::noRefreshTokenError() const
{
    return std::make_exception_ptr(SpotifyError::noToken());
}

std::exception_ptr SpotifyOAuth::invalidAnswerError() const
{
    return std::make_exception_ptr(SpotifyError::invalidResponse());
}

QCoro::Task<QJsonObject> SpotifyOAuth::postToTokenFunction(QMap<QString, QString> fields)
{
    const TokenFunctionClient client = tokenFunction(TokenFunctionClient::Service::Spotify);
    // url() is empty when the backend address has no scheme or host; post must not be called then,
    // so the error comes first.
    if (!client.url())
        throw SpotifyError::invalidURL();
    // post throws SystemError for failures below HTTP, so only real HTTP answers reach the status
    // check.
    const HttpAnswer answer = co_await client.post(std::move(fields));
    // Any other status, even another 2xx such as 201, becomes an API error carrying the body as
    // text.
    if (answer.status != 200)
        throw SpotifyError::apiError(answer.status, ServiceAnswer::utf8Text(answer.body));
    // answerObject throws SystemError for a body that is not JSON, and gives nothing for JSON of
    // another kind, such as an array.
    const std::optional<QJsonObject> object = TokenFunctionClient::answerObject(answer);
    if (!object)
        throw SpotifyError::invalidResponse();
    co_return *object;
}

QCoro::Task<bool> hasSpotifyToken(KeychainHelper &keychain)
{
    // An empty stored token counts as no token here, unlike the connection's own check at start,
    // which takes even an empty one as connected.
    QCoro::Task<std::optional<QString>> reading = keychain.readAsync(QStringLiteral("spotify_access_token"));
    const std::optional<QString> token = co_await std::move(reading);
    co_return token && !token->isEmpty();
}
