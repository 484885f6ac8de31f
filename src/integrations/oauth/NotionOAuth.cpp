/*
 * Connects a Notion workspace through the shared OAuth flow and keeps the workspace's name.
 * startAuthorization opens Notion's authorise page through OAuthState, callbackRefusal turns an
 * "error" item into the failure text, and postToTokenFunction sends exchanges and renewals to the
 * token function. saveTokens adds the name to the base class's token storage, and
 * disconnectAccount undoes both here. Two free functions check the keyring for a token and
 * recognise internal-integration tokens by prefix.
 */
#include "integrations/oauth/NotionOAuth.h"


#include "integrations/oauth/CallbackQuery.h"
#include "core/Endpoints.h"
#include "integrations/IntegrationsLog.h"
#include "core/KeychainHelper.h"
#include "integrations/common/ServiceAnswer.h"
#include "integrations/common/ServiceConfig.h"
#include "integrations/common/ServiceErrors.h"
#include "core/UserDefaults.h"
#include "platform/desktop/Launcher.h"
#include "platform/network/NetworkAccess.h"

#include <tarnel/BuildConfig.h>

#include <QCoreApplication>
#include <QPointer>

namespace {

const QString kAccessToken = QStringLiteral("notion_access_token");
const QString kRefreshToken = QStringLiteral("notion_refresh_token");
// This is the key of the token answer's field; kWorkspaceNameSetting is where the name is kept
// between runs.
const QString kWorkspaceName = QStringLiteral("workspace_name");
const QString kWorkspaceNameSetting = QStringLiteral("notion_workspace_name");

} // namespace

OAuthSettings NotionOAuth::defaultSettings(Launcher &browser, QNetworkAccessManager &network, KeychainHelper &keychain)
{
    OAuthSettings settings;
    settings.opener = &browser;
    settings.network = &network;
    settings.keychain = &keychain;
    settings.clientId = ServiceConfig::value("TARNEL_NOTION_CLIENT_ID", BuildConfig::notionClientId);
    settings.redirectUri = ServiceConfig::value("TARNEL_NOTION_REDIRECT_URL", BuildConfig::notionRedirectUrl);
    return settings;
}

NotionOAuth::NotionOAuth(OAuthSettings settings, UserDefaults &defaults, QObject *parent)
    : OAuthState("notion", kAccessToken, kRefreshToken, std::move(settings), parent)
    , m_defaults(defaults)
{
    m_workspaceName = m_defaults.stringValue(kWorkspaceNameSetting).value_or(QString());
}

QString NotionOAuth::workspaceName() const
{
    return m_workspaceName;
}

void NotionOAuth::setWorkspaceName(const QString &name)
{
    // Null and empty differ here, so the null name set by disconnectAccount still emits after an
    // empty one.
    if (m_workspaceName == name && m_workspaceName.isNull() == name.isNull())
        return;
    m_workspaceName = name;
    emit workspaceNameChanged();
}

void NotionOAuth::startAuthorization()
{
    if (clientId().isEmpty()) {
        setError(QStringLiteral("Notion OAuth non configure."));
        setAuthorizing(false);
        return;
    }
    // openConsentPage appends the state item after these four.
    openConsentPage(Endpoints::url(Endpoints::Service::Notion, QStringLiteral("/v1/oauth/authorize")),
                    {{QStringLiteral("client_id"), clientId()},
                     {QStringLiteral("response_type"), QStringLiteral("code")},
                     {QStringLiteral("redirect_uri"), redirectUri()},
                     {QStringLiteral("owner"), QStringLiteral("user")}});
}

QString NotionOAuth::callbackRefusal(const QUrl &url) const
{
    // handleCallback only asks this once a code was found. "error=access_denied" gives "Notion:
    // access_denied", while a bare "error" without "=" has no value and refuses nothing.
    if (const std::optional<QString> error = CallbackQuery(url).firstValue(QStringLiteral("error")))
        return QStringLiteral("Notion: ") + *error;
    return QString();
}

std::exception_ptr NotionOAuth::noRefreshTokenError() const
{
    return std::make_exception_ptr(NotionOAuthError::tokenExchangeFailed(QStringLiteral("No refresh token")));
}

std::exception_ptr NotionOAuth::invalidAnswerError() const
{
    return std::make_exception_ptr(NotionOAuthError::invalidResponse());
}

std::exception_ptr NotionOAuth::disconnectedError() const
{
    return std::make_exception_ptr(NotionError::noToken());
}

QCoro::Task<bool> NotionOAuth::saveTokens(QJsonObject answer)
{
    QPointer<NotionOAuth> self(this);
    // The settings outlive this connection; the name is kept even when the
    // connection went meanwhile.
    UserDefaults &defaults = m_defaults;
    QCoro::Task<bool> saving = OAuthState::saveTokens(answer);
    // If the keyring refused the tokens, the stored name stays as it was.
    if (!co_await std::move(saving))
        co_return false;
    const QJsonValue workspace = answer.value(kWorkspaceName);
    // An answer without a text name keeps the stored one.
    if (workspace.isString()) {
        defaults.setValue(kWorkspaceNameSetting, workspace.toString());
        // Only the property needs this object; the setting was already written through the copied
        // reference.
        if (self)
            setWorkspaceName(workspace.toString());
    }
    co_return true;
}

void NotionOAuth::disconnectAccount()
{
    // The removals are only queued. setConnected(false) then raises the disconnection count, so a
    // renewal still waiting on the keyring or the token function throws disconnectedError instead
    // of saving its tokens.
    forgetStoredTokens();
    m_defaults.remove(kWorkspaceNameSetting);
    setConnected(false);
    setWorkspaceName(QString());
    setError(QString());
    qCInfo(lcIntegrations) << "notion disconnected";
}

QCoro::Task<QJsonObject> NotionOAuth::postToTokenFunction(QMap<QString, QString> fields)
{
    const TokenFunctionClient client = tokenFunction(TokenFunctionClient::Service::Notion);
    if (!client.url())
        throw NotionOAuthError::invalidURL();
    const HttpAnswer answer = co_await client.post(std::move(fields));
    // A status of 0 counts as an unreadable answer rather than as an HTTP failure.
    if (answer.status == 0)
        throw NotionOAuthError::invalidResponse();
    if (answer.status != 200) {
        // Cut like every other service's error: a long page of HTML from a
        // proxy is no message for the integrations page.
        const QString body = ServiceAnswer::firstCharacters(ServiceAnswer::utf8Text(answer.body),
                                                            ServiceAnswer::errorBodyLength);
        // For example, a 502 proxy page becomes "HTTP 502: " followed by its first errorBodyLength
        // characters.
        throw NotionOAuthError::tokenExchangeFailed(QStringLiteral("HTTP %1: ").arg(answer.status) + body);
    }
    const std::optional<QJsonObject> object = TokenFunctionClient::answerObject(answer);
    if (!object)
        throw NotionOAuthError::invalidResponse();
    co_return *object;
}

QCoro::Task<bool> hasNotionToken(KeychainHelper &keychain)
{
    QCoro::Task<std::optional<QString>> reading = keychain.readAsync(QStringLiteral("notion_access_token"));
    const std::optional<QString> token = co_await std::move(reading);
    // An empty stored token counts as none, whereas confirmStoredConnection treats any stored
    // value as connected.
    co_return token && !token->isEmpty();
}

bool isNotionInternalToken(const QString &token)
{
    // The match is case-sensitive: "ntn_x" and "secret_x" match, while "NTN_x" and an empty token
    // do not.
    for (const char *prefix : notionInternalTokenPrefixes) {
        if (token.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}
