#pragma once

#include "integrations/oauth/OAuthState.h"

#include <QJsonObject>
#include <QMap>

#include <QCoro/QCoroTask>

class Launcher;
class UserDefaults;

// The connection to the user's Notion workspace: Notion's consent page in
// the browser, the code exchanged by the backend's token function, the
// tokens in the keyring and the workspace's name in the settings. Main
// thread only.
class NotionOAuth : public OAuthState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY workspaceNameChanged)
public:
    // The build's client id and redirect page (each replaceable through the
    // environment variable of its build value's name), opened in `browser`,
    // with the token function reached on `network` and the tokens kept in
    // `keychain`.
    static OAuthSettings defaultSettings(Launcher &browser, QNetworkAccessManager &network, KeychainHelper &keychain);

    // `defaults` keep the workspace's name between runs; they outlive this
    // connection.
    NotionOAuth(OAuthSettings settings, UserDefaults &defaults, QObject *parent = nullptr);

    // The connected workspace's name; null when none is known.
    QString workspaceName() const;

    // Opens Notion's consent page, or sets the error when the client id is
    // missing.
    void startAuthorization();

    // Forgets the tokens and the workspace's name here; the grant itself
    // stays with Notion. (Named so because QObject has a disconnect().)
    void disconnectAccount();

    // Also stores the answer's "workspace_name" in the settings when it is
    // a text and the keyring kept the tokens.
    QCoro::Task<bool> saveTokens(QJsonObject answer) override;
    // Throws NotionOAuthError.
    QCoro::Task<QJsonObject> postToTokenFunction(QMap<QString, QString> fields) override;

signals:
    void workspaceNameChanged();

protected:
    std::exception_ptr noRefreshTokenError() const override;
    std::exception_ptr invalidAnswerError() const override;
    // A renewal that outlived a disconnection reports the account as not
    // connected.
    std::exception_ptr disconnectedError() const override;
    // Notion may send its refusal along with a code: the refusal wins.
    QString callbackRefusal(const QUrl &url) const override;

private:
    void setWorkspaceName(const QString &name);

    UserDefaults &m_defaults;
    QString m_workspaceName;
};

// Whether `keychain` holds a Notion access token that is not empty.
QCoro::Task<bool> hasNotionToken(KeychainHelper &keychain);

// Tokens of Notion's internal integrations begin with one of these
// prefixes (the current one, and the older one). They cannot be renewed.
inline constexpr const char *notionInternalTokenPrefixes[] = {"ntn_", "secret_"};
bool isNotionInternalToken(const QString &token);
