#pragma once

#include "integrations/oauth/OAuthState.h"

#include <QJsonObject>
#include <QMap>

#include <QCoro/QCoroTask>

class Launcher;

// The connection to the user's Spotify account: the accounts service's
// consent page in the browser, the code exchanged by the backend's token
// function, the tokens in the keyring. Main thread only.
class SpotifyOAuth : public OAuthState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
public:
    // The build's client id and redirect page (each replaceable through the
    // environment variable of its build value's name), opened in `browser`,
    // with the token function reached on `network` and the tokens kept in
    // `keychain`.
    static OAuthSettings defaultSettings(Launcher &browser, QNetworkAccessManager &network, KeychainHelper &keychain);

    static QString scopes();
    // The accounts service's base address (TARNEL_SPOTIFY_ACCOUNTS_URL).
    static QUrl accountsBase();

    explicit SpotifyOAuth(OAuthSettings settings, QObject *parent = nullptr);

    // Opens the consent page, or sets the error when the client id is
    // missing.
    void startAuthorization();

    // Throws SpotifyError.
    QCoro::Task<QJsonObject> postToTokenFunction(QMap<QString, QString> fields) override;

protected:
    std::exception_ptr noRefreshTokenError() const override;
    std::exception_ptr invalidAnswerError() const override;
};

// Whether `keychain` holds a Spotify access token that is not empty.
QCoro::Task<bool> hasSpotifyToken(KeychainHelper &keychain);
