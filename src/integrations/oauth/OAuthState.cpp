#include "integrations/oauth/OAuthState.h"

#include "integrations/oauth/CallbackQuery.h"
#include "core/Localization.h"
#include "integrations/IntegrationsLog.h"
#include "core/KeychainHelper.h"
#include "platform/desktop/Launcher.h"
#include "core/TarnelError.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

// 32 random bytes, URL-safe: nobody else can guess what comes back.
QString randomState()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool hasAccessToken(const QJsonObject &answer)
{
    const QJsonValue token = answer.value(QStringLiteral("access_token"));
    return token.isString() && !token.toString().isEmpty();
}

} // namespace

OAuthState::OAuthState(const char *service, QString accessTokenKey, QString refreshTokenKey, OAuthSettings settings,
                       QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_accessTokenKey(std::move(accessTokenKey))
    , m_refreshTokenKey(std::move(refreshTokenKey))
    , m_settings(std::move(settings))
{
    // Not connected until the keyring says otherwise: the keyring may take
    // seconds to answer, and the page must not wait for it.
    confirmStoredConnection();
    m_window.setSingleShot(true);
    connect(&m_window, &QTimer::timeout, this, [this] {
        qCInfo(lcIntegrations) << m_service << "authorisation ran out of time";
        endPendingAuthorization();
        setAuthorizing(false);
    });
}

bool OAuthState::isConnected() const
{
    return m_isConnected;
}

void OAuthState::setConnected(bool connected)
{
    if (!connected)
        ++m_disconnections;
    publishConnected(connected);
    emit accountChanged();
}

void OAuthState::publishConnected(bool connected)
{
    ++m_connectionChanges;
    if (m_isConnected == connected)
        return;
    m_isConnected = connected;
    emit isConnectedChanged();
}

QCoro::Task<> OAuthState::confirmStoredConnection()
{
    QPointer<OAuthState> self(this);
    const quint64 changes = m_connectionChanges;
    QCoro::Task<std::optional<QString>> reading = m_settings.keychain->readAsync(m_accessTokenKey);
    const bool stored = (co_await std::move(reading)).has_value();
    // A sign-in or a disconnection made meanwhile knows better.
    if (!self || m_connectionChanges != changes || !stored)
        co_return;
    publishConnected(true);
}

void OAuthState::forgetStoredTokens()
{
    // Queued in this order behind every earlier keyring call, and ahead of
    // any later one: a sign-in that follows keeps its new tokens.
    QCoro::Task<bool> removingAccess = m_settings.keychain->removeAsync(m_accessTokenKey);
    QCoro::Task<bool> removingRefresh = m_settings.keychain->removeAsync(m_refreshTokenKey);
    Q_UNUSED(removingAccess);
    Q_UNUSED(removingRefresh);
}

bool OAuthState::isAuthorizing() const
{
    return m_isAuthorizing;
}

void OAuthState::setAuthorizing(bool authorizing)
{
    if (m_isAuthorizing == authorizing)
        return;
    m_isAuthorizing = authorizing;
    emit isAuthorizingChanged();
}

QString OAuthState::error() const
{
    return m_error;
}

void OAuthState::setError(const QString &error)
{
    if (m_error == error && m_error.isNull() == error.isNull())
        return;
    m_error = error;
    emit errorChanged();
}

QString OAuthState::missingCodeMessage()
{
    return QStringLiteral("Code d'autorisation manquant");
}

QString OAuthState::tokensNotKeptMessage()
{
    return L(QStringLiteral("oauth_sign_in_not_kept"));
}

QString OAuthState::invalidAuthorizationUrlMessage()
{
    return QStringLiteral("URL OAuth invalide");
}

void OAuthState::openConsentPage(const QUrl &authorizationUrl, const QList<QPair<QString, QString>> &items)
{
    setAuthorizing(true);
    setError(QString());
    // A new start replaces an earlier one: the earlier page's callback no
    // longer matches.
    m_pendingState = randomState();

    QUrlQuery query;
    auto add = [&query](const QString &name, const QString &value) {
        // Fully encoded, so a "+" or "&" in a value reaches the service as is.
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    for (const auto &[name, value] : items)
        add(name, value);
    add(QStringLiteral("state"), m_pendingState);
    QUrl url = authorizationUrl;
    url.setQuery(query);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        endPendingAuthorization();
        failCallback(invalidAuthorizationUrlMessage());
        return;
    }
    m_window.start(m_settings.authorizationWindow);
    qCInfo(lcIntegrations) << m_service << "consent page opened";
    if (!m_settings.opener || !m_settings.opener->openUrl(url))
        qCWarning(lcIntegrations) << m_service << "consent page: the desktop did not open the browser";
}

bool OAuthState::acceptCallback(const QUrl &url)
{
    emit callbackReceived();
    // Once connected, a late or replayed callback must not replace the tokens.
    if (isConnected()) {
        qCInfo(lcIntegrations) << m_service << "callback ignored: already connected";
        return false;
    }
    if (m_pendingState.isEmpty()) {
        qCWarning(lcIntegrations) << m_service << "callback ignored: no authorisation was started here";
        return false;
    }
    // The state proves that the code answers the page opened here.
    const std::optional<QString> state = CallbackQuery(url).firstValue(QStringLiteral("state"));
    if (!state) {
        qCWarning(lcIntegrations) << m_service << "callback ignored: it carries no state";
        return false;
    }
    if (*state != m_pendingState) {
        qCWarning(lcIntegrations) << m_service << "callback ignored: its state does not match";
        return false;
    }
    endPendingAuthorization();
    return true;
}

void OAuthState::failCallback(const QString &message)
{
    setError(message);
    setAuthorizing(false);
}

void OAuthState::handleCallback(const QUrl &url)
{
    if (!acceptCallback(url))
        return;
    // A refused consent comes back without a code and ends here too.
    const std::optional<QString> code = CallbackQuery(url).firstValue(QStringLiteral("code"));
    if (!code) {
        failCallback(missingCodeMessage());
        return;
    }
    if (const QString refusal = callbackRefusal(url); !refusal.isNull()) {
        failCallback(refusal);
        return;
    }
    exchangeCode(*code);
}

QString OAuthState::callbackRefusal(const QUrl &) const
{
    return QString();
}

QCoro::Task<> OAuthState::afterTokensKept()
{
    co_return;
}

QCoro::Task<> OAuthState::exchangeCode(QString code)
{
    QPointer<OAuthState> self(this);
    QString failure;
    QJsonObject answer;
    try {
        answer = co_await postToTokenFunction(TokenFunctionClient::codeExchangeFields(code, redirectUri()));
        if (!self)
            co_return;
        // Without an access token nothing is connected, whatever the status.
        if (!hasAccessToken(answer))
            std::rethrow_exception(invalidAnswerError());
    } catch (const TarnelError &error) {
        failure = error.description();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (!failure.isNull()) {
        qCInfo(lcIntegrations) << m_service << "code exchange failed";
        failCallback(failure);
        co_return;
    }
    QCoro::Task<bool> saving = saveTokens(answer);
    const bool kept = co_await std::move(saving);
    if (!self)
        co_return;
    if (!kept) {
        // Nothing of a sign-in the keyring would not keep stays behind.
        qCWarning(lcIntegrations) << m_service << "sign-in not kept: the keyring refused the tokens";
        QCoro::Task<bool> removingAccess = m_settings.keychain->removeAsync(m_accessTokenKey);
        co_await std::move(removingAccess);
        if (!self)
            co_return;
        QCoro::Task<bool> removingRefresh = m_settings.keychain->removeAsync(m_refreshTokenKey);
        co_await std::move(removingRefresh);
        if (!self)
            co_return;
        failCallback(tokensNotKeptMessage());
        co_return;
    }
    co_await afterTokensKept();
    if (!self)
        co_return;
    setConnected(true);
    setAuthorizing(false);
    setError(QString());
    qCInfo(lcIntegrations) << m_service << "connected";
}

QCoro::Task<QString> OAuthState::refreshToken()
{
    QPointer<OAuthState> self(this);
    const std::exception_ptr noRefreshToken = noRefreshTokenError();
    const std::exception_ptr invalidAnswer = invalidAnswerError();
    const std::exception_ptr disconnected = disconnectedError();
    const char *const service = m_service;
    const quint64 disconnections = m_disconnections;
    QCoro::Task<std::optional<QString>> reading = m_settings.keychain->readAsync(m_refreshTokenKey);
    const std::optional<QString> refresh = co_await std::move(reading);
    if (!self || m_disconnections != disconnections)
        std::rethrow_exception(disconnected);
    if (!refresh)
        std::rethrow_exception(noRefreshToken);
    QJsonObject answer;
    try {
        answer = co_await postToTokenFunction(TokenFunctionClient::renewalFields(*refresh));
    } catch (...) {
        // A grant refused for an account that is still the same one: only
        // a new sign-in helps, so the page offers it.
        if (self && m_disconnections == disconnections) {
            if (const QString refusal = grantRefusal(std::current_exception()); !refusal.isNull())
                dropRefusedGrant(refusal);
        }
        throw;
    }
    // A disconnection made while the answer was on its way stands: its
    // tokens must not come back, and the call that asked must not go on.
    if (!self || m_disconnections != disconnections) {
        qCInfo(lcIntegrations) << service << "renewal dropped: the account was disconnected meanwhile";
        std::rethrow_exception(disconnected);
    }
    QCoro::Task<bool> saving = saveTokens(answer);
    co_await std::move(saving);
    // Repeating the call with the old token would only fail again.
    if (!hasAccessToken(answer))
        std::rethrow_exception(invalidAnswer);
    co_return answer.value(QStringLiteral("access_token")).toString();
}

QCoro::Task<bool> OAuthState::saveTokens(QJsonObject answer)
{
    // Taken before the keyring is asked.
    KeychainHelper *keychain = m_settings.keychain;
    const QString accessTokenKey = m_accessTokenKey;
    const QString refreshTokenKey = m_refreshTokenKey;
    const QJsonValue access = answer.value(QStringLiteral("access_token"));
    if (access.isString()) {
        QCoro::Task<bool> saving = keychain->saveAsync(accessTokenKey, access.toString());
        if (!co_await std::move(saving))
            co_return false;
    }
    const QJsonValue refresh = answer.value(QStringLiteral("refresh_token"));
    if (refresh.isString()) {
        QCoro::Task<bool> saving = keychain->saveAsync(refreshTokenKey, refresh.toString());
        if (!co_await std::move(saving))
            co_return false;
    }
    co_return true;
}

std::exception_ptr OAuthState::disconnectedError() const
{
    return noRefreshTokenError();
}

QString OAuthState::grantRefusal(const std::exception_ptr &) const
{
    return QString();
}

void OAuthState::dropRefusedGrant(const QString &message)
{
    qCWarning(lcIntegrations) << m_service << "the service refused the stored grant: disconnected";
    forgetStoredTokens();
    setConnected(false);
    setError(message);
}

TokenFunctionClient OAuthState::tokenFunction(TokenFunctionClient::Service service) const
{
    return TokenFunctionClient(*m_settings.network, service, m_settings.tokenTimeout);
}

void OAuthState::endPendingAuthorization()
{
    m_pendingState.clear();
    m_window.stop();
}
