/*
 * Checks that UrlRouter hands each URL to the OAuth connection named by its host. init gives each
 * test settings in a fresh temporary folder and new Notion, Spotify and Google connections that
 * share one in-memory keychain; listen sets each one disconnected and records its name in
 * m_received when it reports a callback. routesByHost sends its URLs through openUrls and compares
 * the names recorded, in order, with the row; rows whose URL has an unknown host, no host, an
 * empty host or another scheme expect no name at all.
 */
#include "core/KeychainHelper.h"
#include "integrations/oauth/GoogleOAuth.h"
#include "integrations/oauth/NotionOAuth.h"
#include "integrations/oauth/SpotifyOAuth.h"
#include "MemorySecretStore.h"
#include "TestRegistry.h"
#include "app/UrlRouter.h"
#include "core/UserDefaults.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TstUrlRouting : public QObject
{
    Q_OBJECT

    QStringList m_received; // the services, in the order the callbacks reached them
    // Owns the folder that holds the settings file, so it must outlive m_settings.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<UserDefaults> m_settings;
    // Holds no token: every connection starts disconnected.
    KeychainHelper m_keychain{std::make_shared<MemorySecretStore>()};
    std::unique_ptr<NotionOAuth> m_notion;
    std::unique_ptr<SpotifyOAuth> m_spotify;
    std::unique_ptr<GoogleOAuth> m_google;

    // The lambda captures the name by value, so each connection records its own name.
    void listen(OAuthState &service, const QString &name)
    {
        service.setConnected(false);
        connect(&service, &OAuthState::callbackReceived, this, [this, name] { m_received << name; });
    }

private slots:
    void init()
    {
        m_received.clear();
        // A new folder per test keeps each test's settings file apart from the others.
        m_folder = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<UserDefaults>(m_folder->filePath(QStringLiteral("Tarnel.conf")));
        OAuthSettings settings;
        settings.keychain = &m_keychain;
        m_notion = std::make_unique<NotionOAuth>(settings, *m_settings);
        // Spotify's connection is made without the settings store that Notion and Google take.
        m_spotify = std::make_unique<SpotifyOAuth>(settings);
        m_google = std::make_unique<GoogleOAuth>(settings, *m_settings);
        listen(*m_notion, QStringLiteral("notion"));
        listen(*m_spotify, QStringLiteral("spotify"));
        listen(*m_google, QStringLiteral("google"));
    }

    void cleanup()
    {
        // Released in reverse order: connections before the settings they were given, settings
        // before the folder holding their file.
        m_google.reset();
        m_spotify.reset();
        m_notion.reset();
        m_settings.reset();
        m_folder.reset();
    }

    // Which connection each URL reaches; whether it is then taken is the
    // connection's own business.
    void routesByHost_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QStringList>("received");
        // An empty received string means the URL is expected to reach no connection.
        auto row = [](const char *name, const QString &url, const QString &received) {
            QTest::newRow(name) << QStringList{url}
                                << (received.isEmpty() ? QStringList() : QStringList{received});
        };
        row("notion", QStringLiteral("tarnel://notion?code=n"), QStringLiteral("notion"));
        row("spotify", QStringLiteral("tarnel://spotify?code=s"), QStringLiteral("spotify"));
        // Both the "google-callback" and "google" hosts reach the Google connection.
        row("google-callback", QStringLiteral("tarnel://google-callback?code=g"), QStringLiteral("google"));
        row("google", QStringLiteral("tarnel://google?code=g"), QStringLiteral("google"));
        row("path after the host", QStringLiteral("tarnel://notion/callback?code=p"), QStringLiteral("notion"));
        row("scheme in capitals", QStringLiteral("TARNEL://spotify?code=c"), QStringLiteral("spotify"));
        row("other host", QStringLiteral("tarnel://other?code=x"), QString());
        // The host must match as a whole: "notion.example" does not reach Notion.
        row("host that only starts alike", QStringLiteral("tarnel://notion.example?code=x"), QString());
        // "tarnel:notion" has no "//", so its host is empty and Notion is not reached.
        row("no host", QStringLiteral("tarnel:notion?code=x"), QString());
        row("empty host", QStringLiteral("tarnel:///notion?code=x"), QString());
        row("another scheme", QStringLiteral("https://notion?code=x"), QString());
        row("not a URL", QStringLiteral("notion"), QString());
        // Unknown hosts and other schemes are skipped while the rest keep their order: spotify,
        // notion, google.
        QTest::newRow("several, one by one")
            << QStringList{QStringLiteral("tarnel://spotify?code=1"), QStringLiteral("tarnel://unknown?code=x"),
                           QStringLiteral("https://google?code=x"), QStringLiteral("tarnel://notion?code=2"),
                           QStringLiteral("tarnel://google?code=3")}
            << QStringList{QStringLiteral("spotify"), QStringLiteral("notion"), QStringLiteral("google")};
    }

    void routesByHost()
    {
        QFETCH(QStringList, urls);
        QFETCH(QStringList, received);
        QList<QUrl> list;
        for (const QString &url : urls)
            list << QUrl(url);

        // The router gets getters rather than objects; each lambda dereferences the member when
        // called, so it reaches the connections init made for this test.
        UrlRouter router({[this]() -> NotionOAuth & { return *m_notion; },
                          [this]() -> SpotifyOAuth & { return *m_spotify; },
                          [this]() -> GoogleOAuth & { return *m_google; }});
        router.openUrls(list);
        // Events are processed so that a callback report queued through the event loop is recorded
        // before the comparison.
        QCoreApplication::processEvents();

        QCOMPARE(m_received, received);
    }
};

TARNEL_TEST(TstUrlRouting)
#include "tst_urlrouting.moc"
