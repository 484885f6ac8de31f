#include "integrations/oauth/GoogleOAuth.h"
#include "integrations/oauth/NotionOAuth.h"
#include "integrations/oauth/SpotifyOAuth.h"
#include "TestRegistry.h"
#include "app/UrlRouter.h"

#include <QTest>

class TstUrlRouting : public QObject
{
    Q_OBJECT

    QStringList m_received; // the services, in the order the callbacks reached them
    QList<QMetaObject::Connection> m_connections;

    void listen(OAuthState &service, const QString &name)
    {
        service.setConnected(false);
        m_connections << connect(&service, &OAuthState::callbackReceived, this, [this, name] { m_received << name; });
    }

private slots:
    void cleanup()
    {
        for (const QMetaObject::Connection &connection : std::as_const(m_connections))
            disconnect(connection);
        m_connections.clear();
    }

    void init()
    {
        m_received.clear();
        listen(NotionOAuth::shared(), QStringLiteral("notion"));
        listen(SpotifyOAuth::shared(), QStringLiteral("spotify"));
        listen(GoogleOAuth::shared(), QStringLiteral("google"));
    }

    // Which connection each URL reaches; whether it is then taken is the
    // connection's own business.
    void routesByHost_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QStringList>("received");
        auto row = [](const char *name, const QString &url, const QString &received) {
            QTest::newRow(name) << QStringList{url}
                                << (received.isEmpty() ? QStringList() : QStringList{received});
        };
        row("notion", QStringLiteral("tarnel://notion?code=n"), QStringLiteral("notion"));
        row("spotify", QStringLiteral("tarnel://spotify?code=s"), QStringLiteral("spotify"));
        row("google-callback", QStringLiteral("tarnel://google-callback?code=g"), QStringLiteral("google"));
        row("google", QStringLiteral("tarnel://google?code=g"), QStringLiteral("google"));
        row("path after the host", QStringLiteral("tarnel://notion/callback?code=p"), QStringLiteral("notion"));
        row("scheme in capitals", QStringLiteral("TARNEL://spotify?code=c"), QStringLiteral("spotify"));
        row("other host", QStringLiteral("tarnel://other?code=x"), QString());
        row("host that only starts alike", QStringLiteral("tarnel://notion.example?code=x"), QString());
        row("no host", QStringLiteral("tarnel:notion?code=x"), QString());
        row("empty host", QStringLiteral("tarnel:///notion?code=x"), QString());
        row("another scheme", QStringLiteral("https://notion?code=x"), QString());
        row("not a URL", QStringLiteral("notion"), QString());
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

        UrlRouter router;
        router.openUrls(list);
        QCoreApplication::processEvents();

        QCOMPARE(m_received, received);
    }
};

TARNEL_TEST(TstUrlRouting)
#include "tst_urlrouting.moc"
