#include "FakeNotificationServer.h"
#include "Notifier.h"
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
            QSKIP("No session bus: run through scripts/test");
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

    // A button reaches its handler with its key once the server says it was
    // clicked; a click on another notification, or on this one after it
    // was closed, reaches nobody. (The server's answer to Notify and its
    // signals come over one connection, in order.)
    void buttonsReachTheirHandler()
    {
        FakeNotificationServer server;
        QVERIFY(server.ready());
        Notifier notifier(QStringLiteral("Tarnel"), QStringLiteral("com.merrow.tarnel"),
                          QStringLiteral("com.merrow.tarnel"));
        QStringList clicked;
        const auto record = [&clicked](const QString &key) { clicked << key; };
        notifier.post(QStringLiteral("Error"), QStringLiteral("Key missing"),
                      {{QStringLiteral("default"), QStringLiteral("Open")}, {QStringLiteral("open"), QStringLiteral("Open")}},
                      record);
        notifier.post(QStringLiteral("Tarnel"), QStringLiteral("no buttons"));
        QTRY_COMPARE(server.notifications.size(), 2);
        const FakeNotificationServer::Notification withButtons = server.notifications.at(0);
        QCOMPARE(withButtons.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open"),
                                                   QStringLiteral("open"), QStringLiteral("Open")}));
        QCOMPARE(server.notifications.at(1).actions, QStringList());

        server.invokeAction(server.notifications.at(1).id, QStringLiteral("default"));
        server.invokeAction(withButtons.id, QStringLiteral("open"));
        QTRY_COMPARE(clicked, QStringList{QStringLiteral("open")});

        // Closed by the click: a later one reaches nobody. A click on a new
        // notification marks the moment every earlier signal has arrived.
        server.invokeAction(withButtons.id, QStringLiteral("default"));
        notifier.post(QStringLiteral("Tarnel"), QStringLiteral("marker"), {{QStringLiteral("marker"), QStringLiteral("M")}},
                      record);
        QTRY_COMPARE(server.notifications.size(), 3);
        server.invokeAction(server.notifications.at(2).id, QStringLiteral("marker"));
        QTRY_COMPARE(clicked.size(), 2);
        QCOMPARE(clicked, (QStringList{QStringLiteral("open"), QStringLiteral("marker")}));
    }
};

TARNEL_TEST(TstNotifier)
#include "tst_notifier.moc"
