#pragma once

#include "integrations/oauth/OAuthState.h"

#include <QJsonObject>
#include <QMap>

#include <QCoro/QCoroTask>

#include <chrono>

class Launcher;
class UserDefaults;

// The connection to the user's Google account: Google's consent page in the
// browser, the code exchanged by the backend's token function, the tokens in
// the keyring and the account's address in the settings. Main thread only.
class GoogleOAuth : public OAuthState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
public:
    static constexpr std::chrono::milliseconds accountLookupTimeout{60000};

    // The build's client id and redirect page (each replaceable through the
    // environment variable of its build value's name), opened in `browser`,
    // with the token function reached on `network` and the tokens kept in
    // `keychain`.
    static OAuthSettings defaultSettings(Launcher &browser, QNetworkAccessManager &network, KeychainHelper &keychain);

    // The eight scopes, joined by spaces.
    static QString scopes();
    // The base address of Google's consent page (TARNEL_GOOGLE_ACCOUNTS_URL).
    static QUrl accountsBase();

    // `defaults` keep the account's address between runs.
    GoogleOAuth(OAuthSettings settings, UserDefaults &defaults, QObject *parent = nullptr,
                std::chrono::milliseconds lookupTimeout = accountLookupTimeout);

    // The account's address; null when none is known.
    QString email() const;

    // Opens Google's consent page asking for a refresh token too, or sets
    // the error when the client id is missing.
    void startAuthorization();

    // Looks up the account's address with the stored access token; any
    // failure leaves the known address as it is. Never throws.
    QCoro::Task<> fetchEmail();

    // Throws GoogleError.
    QCoro::Task<QJsonObject> postToTokenFunction(QMap<QString, QString> fields) override;

signals:
    void emailChanged();

protected:
    std::exception_ptr noRefreshTokenError() const override;
    std::exception_ptr invalidAnswerError() const override;
    // Google answers a renewal with 400 or 401 when the grant was revoked
    // or has expired.
    QString grantRefusal(const std::exception_ptr &failure) const override;
    // A sign-in looks up the account's address before it is published.
    QCoro::Task<> afterTokensKept() override;

private:
    void setEmail(const QString &email);

    UserDefaults &m_defaults;
    std::chrono::milliseconds m_lookupTimeout;
    QString m_email;
};
