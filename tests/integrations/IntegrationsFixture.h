#pragma once

#include "FakeHttpServer.h"
#include "integrations/oauth/GoogleOAuth.h"
#include "core/KeychainHelper.h"
#include "KeyringQueue.h"
#include "core/Localization.h"
#include "platform/desktop/Launcher.h"
#include "MemorySecretStore.h"
#include "integrations/oauth/NotionOAuth.h"
#include "integrations/oauth/SpotifyOAuth.h"
#include "core/TarnelError.h"
#include "core/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <exception>
#include <memory>

// The text of what a task threw: a TarnelError's description, else a mark.
inline QString thrownText(const std::exception_ptr &error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const TarnelError &e) {
        return e.description();
    } catch (...) {
    }
    return QStringLiteral("<other exception>");
}

// A browser that only writes down what it was asked to open.
class RecordingLauncher : public Launcher
{
public:
    QList<QUrl> opened;
    QList<QStringList> applications;

    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    std::optional<LaunchedApplication> openApplication(const QStringList &desktopIds) override
    {
        applications << desktopIds;
        return std::nullopt;
    }

    QString lastState() const
    {
        return opened.isEmpty() ? QString()
                                : QUrlQuery(opened.last()).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    }
};

// One of the three connections, made for a test and reached through one
// face: the backend and the Google API point at `server`, secrets live in
// memory, the settings in a file of their own, and the account changes
// (each rebuilds the agent's tools) are counted.
class ConnectionFixture
{
public:
    FakeHttpServer server;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    KeychainHelper keychain{secrets};
    RecordingLauncher browser;
    QNetworkAccessManager network;
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("Tarnel.conf"))};
    int toolRebuilds = 0;
    QString service;

    explicit ConnectionFixture(const QString &serviceName)
        : service(serviceName)
    {
        server.exportBaseUrl("TARNEL_BACKEND_URL");
        server.exportBaseUrl("TARNEL_GOOGLE_URL");
    }

    ~ConnectionFixture()
    {
        m_connection.reset();
    }

    OAuthSettings settings(std::chrono::milliseconds tokenTimeout = TokenFunctionClient::requestTimeout)
    {
        OAuthSettings settings;
        settings.clientId = QStringLiteral("client-") + service;
        settings.redirectUri = QStringLiteral("https://tarnel.app/") + service + QStringLiteral("/callback");
        settings.opener = &browser;
        settings.network = &network;
        settings.keychain = &keychain;
        settings.tokenTimeout = tokenTimeout;
        return settings;
    }

    // Makes the connection (after the secrets a test stored beforehand); it
    // has not heard from the keyring yet.
    OAuthState &makeUnsettled(OAuthSettings settings)
    {
        if (service == QLatin1String("notion"))
            m_connection = std::make_unique<NotionOAuth>(std::move(settings), defaults);
        else if (service == QLatin1String("spotify"))
            m_connection = std::make_unique<SpotifyOAuth>(std::move(settings));
        else
            m_connection = std::make_unique<GoogleOAuth>(std::move(settings), defaults);
        QObject::connect(m_connection.get(), &OAuthState::accountChanged, [this] { ++toolRebuilds; });
        return *m_connection;
    }
    // The same, once the keyring said whether it is connected.
    OAuthState &make(OAuthSettings settings)
    {
        makeUnsettled(std::move(settings));
        awaitEarlierKeyringCalls(keychain);
        return *m_connection;
    }
    OAuthState &make() { return make(settings()); }
    OAuthState &connection() { return *m_connection; }

    void start()
    {
        if (auto *notion = qobject_cast<NotionOAuth *>(m_connection.get()))
            notion->startAuthorization();
        else if (auto *spotify = qobject_cast<SpotifyOAuth *>(m_connection.get()))
            spotify->startAuthorization();
        else
            qobject_cast<GoogleOAuth *>(m_connection.get())->startAuthorization();
    }

    void handle(const QUrl &url)
    {
        if (auto *notion = qobject_cast<NotionOAuth *>(m_connection.get()))
            notion->handleCallback(url);
        else if (auto *spotify = qobject_cast<SpotifyOAuth *>(m_connection.get()))
            spotify->handleCallback(url);
        else
            qobject_cast<GoogleOAuth *>(m_connection.get())->handleCallback(url);
    }

    // The service's redirect page handing on `query` and the state of the
    // consent page opened last, as it must.
    void answerConsent(const QString &query)
    {
        handle(QUrl(QStringLiteral("tarnel://%1?%2&state=%3").arg(service, query, browser.lastState())));
    }

    QCoro::Task<QString> refresh()
    {
        if (auto *notion = qobject_cast<NotionOAuth *>(m_connection.get()))
            return notion->refreshToken();
        if (auto *spotify = qobject_cast<SpotifyOAuth *>(m_connection.get()))
            return spotify->refreshToken();
        return qobject_cast<GoogleOAuth *>(m_connection.get())->refreshToken();
    }

    QString tokenPath() const { return QStringLiteral("/functions/v1/") + service + QStringLiteral("-oauth"); }
    QString accessAccount() const { return service + QStringLiteral("_access_token"); }
    QString refreshAccount() const { return service + QStringLiteral("_refresh_token"); }

    std::optional<QString> secret(const QString &account) const
    {
        if (!secrets->items.contains(account))
            return std::nullopt;
        return QString::fromUtf8(secrets->items.value(account));
    }

    QList<FakeHttpServer::Request> tokenRequests() const
    {
        QList<FakeHttpServer::Request> found;
        for (const FakeHttpServer::Request &request : server.requests()) {
            if (request.pathOnly() == tokenPath())
                found << request;
        }
        return found;
    }

    // Waits until the exchange under way has settled the state.
    bool waitUntilSettled()
    {
        if (!m_connection->isAuthorizing())
            return true;
        QSignalSpy settled(m_connection.get(), &OAuthState::isAuthorizingChanged);
        return settled.wait(5000);
    }

private:
    std::unique_ptr<OAuthState> m_connection;
};
