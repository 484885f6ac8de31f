#pragma once

#include "integrations/oauth/TokenFunctionClient.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <optional>

class KeychainHelper;
class Launcher;
class QNetworkAccessManager;

// How one service connection is set up: its OAuth client, where the
// consent page is opened, and its time limits (tests shorten them).
struct OAuthSettings
{
    static constexpr std::chrono::milliseconds defaultAuthorizationWindow = std::chrono::minutes(15);

    QString clientId;
    QString redirectUri;
    // What opens the consent page: the desktop's browser, or a test's
    // recorder. Required.
    Launcher *opener = nullptr;
    // What the token function and the service's own lookups are sent on;
    // it outlives the connection. Required.
    QNetworkAccessManager *network = nullptr;
    // Holds the tokens; it outlives the connection. Required.
    KeychainHelper *keychain = nullptr;
    std::chrono::milliseconds tokenTimeout = TokenFunctionClient::requestTimeout;
    // How long after the consent page was opened its callback is taken.
    std::chrono::milliseconds authorizationWindow = defaultAuthorizationWindow;
};

// What the three service connections (Notion, Spotify, Google) share: their
// published connection state, the binding of each callback to an
// authorisation started here, the code exchange and the renewal through the
// backend's token function, and the two tokens in the keyring. Main thread
// only.
//
// Any local program can open a "tarnel:" URL, so a callback is taken only
// while this service is authorising: the consent page was opened in this run
// less than the authorisation window ago and no callback answered it yet.
// Each start sends a fresh random "state", and the callback must carry that
// one: a callback without it could hand in a code of another account. Every
// other callback is ignored, with a log line.
class OAuthState : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isAuthorizing READ isAuthorizing NOTIFY isAuthorizingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    bool isConnected() const;
    // The integrations page connects Notion itself when a pasted token
    // passes its test, and disconnects Spotify itself. Every call with false
    // counts as a disconnection, even when nothing changes. Every call
    // emits accountChanged().
    void setConnected(bool connected);

    // The consent page was opened and its callback has not been settled.
    bool isAuthorizing() const;

    // The last error text for the integrations page; null when there is none.
    QString error() const;
    // The integrations page clears it when the user turns to the pasted token.
    void clearError() { setError(QString()); }

    // Removes both tokens from the keyring without waiting for it; the
    // caller publishes the disconnection.
    void forgetStoredTokens();

    QString clientId() const { return m_settings.clientId; }
    // Where the connection keeps its tokens.
    KeychainHelper &keychain() const { return *m_settings.keychain; }
    QString redirectUri() const { return m_settings.redirectUri; }

    // The text of a callback that brought no usable code.
    static QString missingCodeMessage();
    // The text of a consent page whose address could not be formed.
    static QString invalidAuthorizationUrlMessage();
    // The text of a sign-in whose tokens the keyring refused to store.
    static QString tokensNotKeptMessage();

    // Takes the callback URL that the service's redirect page opened in the
    // app; the exchange runs after this returns.
    void handleCallback(const QUrl &url);

    // Exchanges the code, keeps the tokens and settles the published state;
    // never throws. A sign-in whose tokens the keyring refuses leaves
    // nothing behind and stays disconnected.
    QCoro::Task<> exchangeCode(QString code);

    // Renews the access token with the stored refresh token and returns
    // the new one. Throws the service's own error (and SystemError for the
    // network or a body that is not JSON). The published state stays as it
    // is, with one exception: a service that refuses the stored grant itself
    // (grantRefusal()) leaves the account disconnected, with that text as
    // the error, so that it can be connected again.
    // An account disconnected while the renewal waits keeps nothing of its
    // answer, and the renewal fails with disconnectedError().
    QCoro::Task<QString> refreshToken();

    // The token function's answer to `fields`; throws the service's own
    // error when there is none to use.
    virtual QCoro::Task<QJsonObject> postToTokenFunction(QMap<QString, QString> fields) = 0;
    // Stores the answer's "access_token" and "refresh_token" in the
    // keyring, each only when it is a text.
    // False when the keyring refused one of the tokens the answer carries.
    virtual QCoro::Task<bool> saveTokens(QJsonObject answer);

signals:
    void isConnectedChanged();
    void isAuthorizingChanged();
    void errorChanged();
    // A callback URL reached this connection, whether it is then taken or
    // not (the routing of callbacks is checked with it).
    void callbackReceived();
    // The account was signed in or disconnected (a sign-in that completed,
    // a grant the service refused, a disconnection, or the page's own
    // setConnected()); the agent's tool list is rebuilt on it. The keyring
    // confirming a stored connection at start is no such change.
    void accountChanged();

protected:
    // `service` names the connection in log lines ("notion"); the two keys
    // name its tokens in the keyring. Not connected at first; connected
    // once the keyring, asked in the background, says it holds an access
    // token (even an empty one), unless the connection was set meanwhile.
    OAuthState(const char *service, QString accessTokenKey, QString refreshTokenKey, OAuthSettings settings,
               QObject *parent);

    void setAuthorizing(bool authorizing);
    void setError(const QString &error);

    // Opens the consent page at `authorizationUrl` with `items` as its query
    // (each value fully percent-encoded) and a fresh "state" after them.
    // isAuthorizing becomes true and the error is cleared; an address that
    // cannot be formed ends the authorisation with
    // invalidAuthorizationUrlMessage().
    void openConsentPage(const QUrl &authorizationUrl, const QList<QPair<QString, QString>> &items);

    // Whether `url` answers the authorisation under way (see above). When
    // it does, that authorisation is answered: no second callback is taken
    // for it. Connected services take no callback at all.
    bool acceptCallback(const QUrl &url);

    // Ends a callback with an error: the authorisation is over.
    void failCallback(const QString &message);

    // The service's own errors: no refresh token is stored, and the token
    // function answered without an access token. Made before any wait, as
    // the connection may be gone when the answer arrives.
    virtual std::exception_ptr noRefreshTokenError() const = 0;
    virtual std::exception_ptr invalidAnswerError() const = 0;
    // What a renewal throws when the account was disconnected while it
    // waited; noRefreshTokenError() unless the service says otherwise.
    virtual std::exception_ptr disconnectedError() const;
    // When a renewal's failure means that the service no longer honours
    // the stored grant (revoked or expired), so that only a new sign-in
    // helps: the text that says so on the integrations page. Null for any
    // other failure, and for every failure unless the service says
    // otherwise.
    virtual QString grantRefusal(const std::exception_ptr &failure) const;
    // The refusal an accepted callback carries along with its code; null
    // when there is none.
    virtual QString callbackRefusal(const QUrl &url) const;
    // Runs once a sign-in's tokens are kept, before the service is
    // published as connected.
    virtual QCoro::Task<> afterTokensKept();

    QString accessTokenKey() const { return m_accessTokenKey; }
    QString refreshTokenKey() const { return m_refreshTokenKey; }

    TokenFunctionClient tokenFunction(TokenFunctionClient::Service service) const;
    std::chrono::milliseconds tokenTimeout() const { return m_settings.tokenTimeout; }
    QNetworkAccessManager &network() const { return *m_settings.network; }
    const char *serviceName() const { return m_service; }

private:
    QCoro::Task<> confirmStoredConnection();
    // Sets the published state without counting an account change.
    void publishConnected(bool connected);
    void endPendingAuthorization();
    // Forgets a grant the service refused (tokens, connection and tools)
    // and shows `message`.
    void dropRefusedGrant(const QString &message);

    const char *m_service;
    QString m_accessTokenKey;
    QString m_refreshTokenKey;
    OAuthSettings m_settings;
    QString m_pendingState; // empty when no authorisation waits for its callback
    QTimer m_window;
    // Counts the disconnections, so that a renewal can tell whether one
    // happened while it waited.
    quint64 m_disconnections = 0;
    // Counts every setConnected(), so that the keyring's first answer does
    // not overrule a later one.
    quint64 m_connectionChanges = 0;
    bool m_isConnected = false;
    bool m_isAuthorizing = false;
    QString m_error;
};
