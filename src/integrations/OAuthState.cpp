#include "OAuthState.h"

#include "CallbackQuery.h"

#include <QTimer>

OAuthState::OAuthState(QObject *parent)
    : QObject(parent)
{
}

void OAuthState::setCodeExchange(CodeExchange exchange)
{
    m_exchange = std::move(exchange);
}

bool OAuthState::isConnected() const
{
    return m_isConnected;
}

void OAuthState::setConnected(bool connected)
{
    if (m_isConnected == connected)
        return;
    m_isConnected = connected;
    emit isConnectedChanged();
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

void OAuthState::failCallback(const QString &message)
{
    setError(message);
    setAuthorizing(false);
}

void OAuthState::startExchange(const QString &code, const QUrl &callbackUrl)
{
    QTimer::singleShot(0, this, [this, code, callbackUrl] {
        if (m_exchange)
            m_exchange(code, callbackUrl);
    });
}

void OAuthState::handleCodeCallback(const QUrl &url)
{
    // Once connected, a late or replayed callback must not replace the tokens.
    if (isConnected())
        return;
    // A refused consent comes back without a code and ends here too.
    const std::optional<QString> code = CallbackQuery(url).firstValue(QStringLiteral("code"));
    if (!code) {
        failCallback(missingCodeMessage());
        return;
    }
    startExchange(*code, url);
}
