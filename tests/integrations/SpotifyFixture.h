#pragma once

#include "AwaitTask.h"
#include "IntegrationsFixture.h"
#include "integrations/common/ServiceErrors.h"
#include "integrations/spotify/SpotifyAPI.h"
#include "integrations/spotify/SpotifyDesktopApp.h"
#include "integrations/spotify/SpotifyTools.h"
#include "dictation/SystemError.h"

#include <QDBusConnection>
#include <QFile>

#include <chrono>

// Starting applications is only written down; the answer says whether the
// application counted as installed.
class AppLauncher : public Launcher
{
public:
    QList<QStringList> started;
    bool installed = true;

    bool openUrl(const QUrl &) override { return false; }
    std::optional<LaunchedApplication> openApplication(const QStringList &desktopIds) override
    {
        started << desktopIds;
        if (!installed)
            return std::nullopt;
        return LaunchedApplication{4242, {QStringLiteral("spotify")}};
    }
};

// The Spotify application seen as running: its media player name held on the
// test session bus by a connection of its own, as the real process would.
class RunningSpotifyApp
{
public:
    RunningSpotifyApp()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("spotify-app")))
    {
        m_registered = m_bus.registerService(SpotifyDesktopApp::busName());
    }
    ~RunningSpotifyApp()
    {
        m_bus.unregisterService(SpotifyDesktopApp::busName());
        QDBusConnection::disconnectFromBus(QStringLiteral("spotify-app"));
    }
    bool isRegistered() const { return m_registered; }

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};

// A Spotify client of the test's own against `server`, which plays both the
// Web API (under "/v1") and the backend's token function. The access token
// "at-1" and the refresh token "rt-1" are stored; discovery waits return at
// once and are written down.
class SpotifyFixture : public ConnectionFixture
{
public:
    AppLauncher launcher;
    QList<std::chrono::milliseconds> sleeps;
    SpotifyDesktopApp desktopApp{QDBusConnection::sessionBus(), launcher};
    SpotifyAPI api;

    explicit SpotifyFixture(std::chrono::milliseconds timeout = SpotifyAPI::requestTimeout)
        : ConnectionFixture(QStringLiteral("spotify"))
        , api(launcher, network,
              SpotifyAPI::Options{timeout, &desktopApp, [this](std::chrono::milliseconds wait) -> QCoro::Task<> {
                                      sleeps << wait;
                                      co_return;
                                  }, &keychain})
    {
        server.exportBaseUrl("TARNEL_SPOTIFY_URL");
        secrets->items.insert(QStringLiteral("spotify_access_token"), "at-1");
        secrets->items.insert(QStringLiteral("spotify_refresh_token"), "rt-1");
        make();
    }

    SpotifyTools::Services services()
    {
        return {[this]() -> SpotifyAPI & { return api; },
                [this]() -> SpotifyOAuth & { return static_cast<SpotifyOAuth &>(connection()); }};
    }

    // The requests that went to the Web API, in order.
    QList<FakeHttpServer::Request> apiRequests() const
    {
        QList<FakeHttpServer::Request> found;
        for (const FakeHttpServer::Request &request : server.requests()) {
            if (request.path.startsWith(QLatin1String("/v1/")))
                found << request;
        }
        return found;
    }

    QStringList apiTargets() const
    {
        QStringList targets;
        for (const FakeHttpServer::Request &request : apiRequests())
            targets << request.method + QLatin1Char(' ') + request.path;
        return targets;
    }
};

inline QJsonObject spotifyFixtureJson(const QString &name)
{
    QFile file(qEnvironmentVariable("TARNEL_TEST_FIXTURES") + QStringLiteral("/fixtures/spotify/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}
