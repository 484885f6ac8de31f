#pragma once

#include "FakeHttpServer.h"
#include "integrations/google/GoogleAPI.h"
#include "integrations/oauth/GoogleOAuth.h"
#include "IntegrationsFixture.h"
#include "core/KeychainHelper.h"
#include "MemorySecretStore.h"
#include "ScopedEnvironment.h"
#include "integrations/common/ServiceErrors.h"
#include "core/TextLanguage.h"
#include "core/UserDefaults.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <ctime>
#include <memory>
#include <optional>

// The Google tests run in Paris time, whatever the machine's zone, so that
// winter (+01:00) and summer (+02:00) both show. Held by a test class for
// its whole run; the zone of the process comes back afterwards.
class ParisTime
{
public:
    ParisTime()
    {
        m_zone.emplace("TZ", QByteArray("Europe/Paris"));
        tzset();
    }
    ~ParisTime()
    {
        m_zone.reset();
        tzset();
    }

private:
    std::optional<ScopedEnvironment> m_zone;
};

// One Google account for a test: the three API hosts and the backend's
// token function on one fake server, tokens in memory, a clock stopped at
// 15 January 2025 09:00 UTC (10:00 in Paris, winter time), and the texts in
// French.
class GoogleFixture
{
public:
    static QDateTime frozenNow() { return QDateTime(QDate(2025, 1, 15), QTime(9, 0), Qt::UTC); }

    FakeHttpServer server;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    KeychainHelper keychain{secrets};
    QNetworkAccessManager network;
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("Tarnel.conf"))};
    std::unique_ptr<GoogleOAuth> oauth;
    std::optional<QString> previousLanguage;

    GoogleFixture()
    {
        server.exportBaseUrl("TARNEL_GOOGLE_URL");
        server.exportBaseUrl("TARNEL_GMAIL_URL");
        server.exportBaseUrl("TARNEL_DOCS_URL");
        server.exportBaseUrl("TARNEL_BACKEND_URL");
        secrets->items.insert(QStringLiteral("google_access_token"), "at-1");
        secrets->items.insert(QStringLiteral("google_refresh_token"), "rt-1");
        OAuthSettings settings;
        settings.network = &network;
        settings.keychain = &keychain;
        oauth = std::make_unique<GoogleOAuth>(settings, defaults);
        awaitEarlierKeyringCalls(keychain); // connected once the keyring answered
        previousLanguage = TextLanguage::appLanguage();
        TextLanguage::setAppLanguage(QStringLiteral("fr"));
    }

    ~GoogleFixture()
    {
        TextLanguage::setAppLanguage(previousLanguage);
        oauth.reset();
    }

    GoogleAPI api(std::chrono::milliseconds timeout = GoogleAPI::requestTimeout)
    {
        GoogleAPI::Options options;
        options.timeout = timeout;
        options.clock = [] { return frozenNow(); };
        return GoogleAPI(*oauth, network, options);
    }

    // The backend renews the token once with "at-2".
    void renewalGives(const QString &token = QStringLiteral("at-2"))
    {
        server.on("POST", "/functions/v1/google-oauth", FakeHttpServer::Response::json(QJsonObject{{"access_token", token}}));
    }

    QList<FakeHttpServer::Request> requestsTo(const QString &path) const
    {
        QList<FakeHttpServer::Request> found;
        for (const FakeHttpServer::Request &request : server.requests()) {
            if (request.pathOnly() == path)
                found << request;
        }
        return found;
    }

    int renewals() const { return int(requestsTo(QStringLiteral("/functions/v1/google-oauth")).size()); }
};
