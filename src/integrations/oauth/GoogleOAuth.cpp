/*
 * Connects a Google account through the shared OAuth flow. startAuthorization builds the consent
 * address, and OAuthState opens it, checks the callback and sends the code through
 * postToTokenFunction. Once the keyring holds the tokens, afterTokensKept runs fetchEmail, which
 * reads the access token back, asks Google for the account's address, stores it in the settings
 * and publishes it as email. The error hooks hand OAuthState GoogleError values, and grantRefusal
 * tells which renewal failures end the grant.
 */
#include "integrations/oauth/GoogleOAuth.h"

#include "core/Endpoints.h"
#include "integrations/IntegrationsLog.h"
#include "integrations/common/JsonHttp.h"
#include "core/KeychainHelper.h"
#include "core/Localization.h"
#include "integrations/common/ServiceAnswer.h"
#include "integrations/common/ServiceConfig.h"
#include "integrations/common/ServiceErrors.h"
#include "core/UserDefaults.h"
#include "platform/desktop/Launcher.h"
#include "platform/network/NetworkAccess.h"

#include <tarnel/BuildConfig.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>

namespace {

const QString kAccessToken = QStringLiteral("google_access_token");
const QString kRefreshToken = QStringLiteral("google_refresh_token");
const QString kEmailSetting = QStringLiteral("google_email");

} // namespace

OAuthSettings GoogleOAuth::defaultSettings(Launcher &browser, QNetworkAccessManager &network, KeychainHelper &keychain)
{
    OAuthSettings settings;
    settings.opener = &browser;
    settings.network = &network;
    settings.keychain = &keychain;
    // Each value comes from ServiceConfig, with the build's value as the fallback; the other
    // OAuthSettings fields keep their own defaults.
    settings.clientId = ServiceConfig::value("TARNEL_GOOGLE_CLIENT_ID", BuildConfig::googleClientId);
    settings.redirectUri = ServiceConfig::value("TARNEL_GOOGLE_REDIRECT_URL", BuildConfig::googleRedirectUrl);
    return settings;
}

QString GoogleOAuth::scopes()
{
    // Scope names, not addresses to call: they stay Google's own whatever
    // host the API calls go to.
    static const char *const names[] = {"calendar.readonly", "calendar.events", "gmail.readonly",
                                        "gmail.send", "gmail.modify", "drive.readonly",
                                        "drive.metadata.readonly", "userinfo.email"};
    QStringList scopes;
    for (const char *name : names)
        scopes << QStringLiteral("https://www.googleapis.com/auth/") + QLatin1String(name);
    return scopes.join(QLatin1Char(' '));
}

QUrl GoogleOAuth::accountsBase()
{
    return ServiceConfig::base("TARNEL_GOOGLE_ACCOUNTS_URL", BuildConfig::googleAccountsUrl);
}

GoogleOAuth::GoogleOAuth(OAuthSettings settings, UserDefaults &defaults, QObject *parent,
                         std::chrono::milliseconds lookupTimeout)
    : OAuthState("google", kAccessToken, kRefreshToken, std::move(settings), parent)
    , m_defaults(defaults)
    , m_lookupTimeout(lookupTimeout)
{
    m_email = m_defaults.stringValue(kEmailSetting).value_or(QString());
}

QString GoogleOAuth::email() const
{
    return m_email;
}

void GoogleOAuth::setEmail(const QString &email)
{
    // Null and empty count as different, so going from a null address to an empty one still emits
    // emailChanged.
    if (m_email == email && m_email.isNull() == email.isNull())
        return;
    m_email = email;
    emit emailChanged();
}

void GoogleOAuth::startAuthorization()
{
    if (clientId().isEmpty()) {
        setError(QStringLiteral("Google non configure."));
        return;
    }
    QUrl url = accountsBase();
    // setPath replaces any path of the configured base while keeping its scheme and host;
    // openConsentPage then replaces the query.
    url.setPath(QStringLiteral("/o/oauth2/v2/auth"));
    // Offline access with a fresh consent: only then does Google hand out a
    // refresh token every time.
    openConsentPage(url, {{QStringLiteral("client_id"), clientId()},
                          {QStringLiteral("redirect_uri"), redirectUri()},
                          {QStringLiteral("response_type"), QStringLiteral("code")},
                          {QStringLiteral("scope"), scopes()},
                          {QStringLiteral("access_type"), QStringLiteral("offline")},
                          {QStringLiteral("prompt"), QStringLiteral("consent")}});
}

QCoro::Task<> GoogleOAuth::afterTokensKept()
{
    // exchangeCode awaits this before setConnected(true), so the address lookup finishes before
    // the connection is published.
    return fetchEmail();
}

QCoro::Task<> GoogleOAuth::fetchEmail()
{
    // Every await below can outlive this object: self is checked after each one, and the network
    // manager is taken before the first.
    QPointer<GoogleOAuth> self(this);
    QNetworkAccessManager &manager = network();
    QCoro::Task<std::optional<QString>> reading = keychain().readAsync(kAccessToken);
    const std::optional<QString> token = co_await std::move(reading);
    // Without a stored access token there is nothing to ask with, and the known address stays.
    if (!token || !self)
        co_return;
    const HttpAnswer answer = co_await sendHttp(manager, JsonHttp::bearerRequest(
        "GET", Endpoints::url(Endpoints::Service::Google, QStringLiteral("/oauth2/v2/userinfo")), *token,
        std::nullopt, m_lookupTimeout));
    if (!self || answer.failedInTransport())
        co_return;
    // The status is not looked at: an answer without an address changes
    // nothing, whatever it says.
    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    const QJsonValue email = document.object().value(QStringLiteral("email"));
    // A body that is not an object, or an "email" that is missing or not text, leaves everything
    // as it was.
    if (!document.isObject() || !email.isString())
        co_return;
    // The setting is written before emailChanged fires, so the address is kept for the next run.
    m_defaults.setValue(kEmailSetting, email.toString());
    setEmail(email.toString());
}

std::exception_ptr GoogleOAuth::noRefreshTokenError() const
{
    // OAuthState uses this when a renewal finds no refresh token. disconnectedError is not
    // overridden here, so the same error also covers a disconnection that overtook a renewal.
    return std::make_exception_ptr(GoogleError::noToken());
}

std::exception_ptr GoogleOAuth::invalidAnswerError() const
{
    return std::make_exception_ptr(GoogleError::invalidResponse());
}

QString GoogleOAuth::grantRefusal(const std::exception_ptr &failure) const
{
    try {
        std::rethrow_exception(failure);
    } catch (const GoogleError &error) {
        // For example, apiError(401, ...) yields the localized text, and refreshToken then drops
        // the grant; apiError(500, ...) or a status of 0 yields null, and the tokens stay.
        if (error.kind() == GoogleError::Kind::ApiError && (error.status() == 400 || error.status() == 401))
            return L(QStringLiteral("integration_google_grant_refused"));
    } catch (...) {
        // The network or an unreadable answer says nothing of the grant.
    }
    return QString();
}

QCoro::Task<QJsonObject> GoogleOAuth::postToTokenFunction(QMap<QString, QString> fields)
{
    const TokenFunctionClient client = tokenFunction(TokenFunctionClient::Service::Google);
    if (!client.url())
        throw GoogleError::invalidURL();
    const HttpAnswer answer = co_await client.post(std::move(fields));
    // Every status but 200 becomes an ApiError carrying that status and the body's text, which
    // grantRefusal later inspects.
    if (answer.status != 200)
        throw GoogleError::apiError(answer.status, ServiceAnswer::utf8Text(answer.body));
    const std::optional<QJsonObject> object = TokenFunctionClient::answerObject(answer);
    if (!object)
        throw GoogleError::invalidResponse();
    co_return *object;
}
