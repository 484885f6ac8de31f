#include "FakeNotificationServer.h"
#include "Notifier.h"
#include "PrivateXServer.h"
#include "ServiceSkip.h"
#include "TestRegistry.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

class TstNotifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            SKIP_WITHOUT_SERVICE("No session bus: run through scripts/test");
    }

    void reachesTheNotificationServer_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("plain") << QStringLiteral("Tarnel") << QStringLiteral("Maximum duration reached");
        QTest::newRow("accents and quotes") << QStringLiteral("Erreur") << QStringLiteral("Durée maximale « atteinte » l'été");
        QTest::newRow("markup-like text") << QStringLiteral("<b>x</b>") << QStringLiteral("a & b");
        QTest::newRow("empty body") << QStringLiteral("Tarnel") << QString();
    }

    void reachesTheNotificationServer()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        FakeNotificationServer server;
        QVERIFY(server.ready());
        QSignalSpy notified(&server, &FakeNotificationServer::notified);

        Notifier notifier(QStringLiteral("Tarnel"), QStringLiteral("com.merrow.tarnel"),
                          QStringLiteral("com.merrow.tarnel"));
        notifier.post(title, body);

        QVERIFY(notified.wait());
        QCOMPARE(server.notifications.size(), 1);
        const FakeNotificationServer::Notification &n = server.notifications.first();
        QCOMPARE(n.summary, title);
        QCOMPARE(n.body, body);
        QCOMPARE(n.appName, QStringLiteral("Tarnel"));
        QCOMPARE(n.appIcon, QStringLiteral("com.merrow.tarnel"));
        QCOMPARE(n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.merrow.tarnel"));
        // Each post is a new notification, not an update of an earlier one.
        QCOMPARE(n.replacesId, 0u);
    }
};

TARNEL_TEST_IN_GROUP(TstNotifier, kPrivateDesktopGroup)
#include "tst_notifier.moc"
