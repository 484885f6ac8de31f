#include "FakeNotificationServer.h"
#include "platform/desktop/Notifier.h"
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

    // Buttons go only to a server that shows them (another may turn the
    // notification into a dialog); the one chosen runs its action, and
    // notifications keep their order while the server is asked.
    void buttonsWhereTheServerShowsThem_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("server with buttons") << QStringList{QStringLiteral("body"), QStringLiteral("actions")}
                                             << QStringList{QStringLiteral("retry"), QStringLiteral("Retry"),
                                                            QStringLiteral("later"), QStringLiteral("Later")};
        QTest::newRow("server without buttons") << QStringList{QStringLiteral("body")} << QStringList{};
    }

    void buttonsWhereTheServerShowsThem()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QStringList, sent);
        FakeNotificationServer server;
        server.capabilities = capabilities;
        QVERIFY(server.ready());
        Notifier notifier(QStringLiteral("Tarnel"), QStringLiteral("com.merrow.tarnel"),
                          QStringLiteral("com.merrow.tarnel"));
        QStringList chosen;

        notifier.post(QStringLiteral("Error"), QStringLiteral("first"),
                      {{QStringLiteral("retry"), QStringLiteral("Retry"), [&] { chosen << QStringLiteral("retry"); }},
                       {QStringLiteral("later"), QStringLiteral("Later"), [&] { chosen << QStringLiteral("later"); }}});
        notifier.post(QStringLiteral("Tarnel"), QStringLiteral("second"));

        QTRY_COMPARE(server.notifications.size(), 2);
        QCOMPARE(server.notifications.at(0).body, QStringLiteral("first"));
        QCOMPARE(server.notifications.at(1).body, QStringLiteral("second"));
        QCOMPARE(server.notifications.at(0).actions, sent);
        QVERIFY(server.notifications.at(1).actions.isEmpty());
        if (sent.isEmpty())
            return;

        // A button of a notification that is not ours does nothing.
        server.invokeAction(server.notifications.at(1).id, QStringLiteral("later"));
        server.invokeAction(server.notifications.at(0).id, QStringLiteral("retry"));
        QTRY_COMPARE(chosen, QStringList{QStringLiteral("retry")});
    }

    // A click on the notification itself comes as its "default" action, and
    // a notification the server closed answers no more. (The server's
    // answer to Notify and its signals come over one connection, in order.)
    void closedNotificationAnswersNoMore()
    {
        FakeNotificationServer server;
        server.capabilities << QStringLiteral("actions");
        QVERIFY(server.ready());
        Notifier notifier(QStringLiteral("Tarnel"), QStringLiteral("com.merrow.tarnel"),
                          QStringLiteral("com.merrow.tarnel"));
        QStringList chosen;
        const auto choose = [&chosen](const QString &key) { return [&chosen, key] { chosen << key; }; };

        notifier.post(QStringLiteral("Error"), QStringLiteral("Key missing"),
                      {{QStringLiteral("default"), QStringLiteral("Open"), choose(QStringLiteral("default"))},
                       {QStringLiteral("open"), QStringLiteral("Open"), choose(QStringLiteral("open"))}});
        QTRY_COMPARE(server.notifications.size(), 1);
        const FakeNotificationServer::Notification withButtons = server.notifications.at(0);
        QCOMPARE(withButtons.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open"),
                                                   QStringLiteral("open"), QStringLiteral("Open")}));
        server.invokeAction(withButtons.id, QStringLiteral("default"));
        QTRY_COMPARE(chosen, QStringList{QStringLiteral("default")});

        // Dismissed: a later click reaches nobody. A click on a new
        // notification marks the moment every earlier signal has arrived.
        server.close(withButtons.id, 2);
        server.invokeAction(withButtons.id, QStringLiteral("open"));
        notifier.post(QStringLiteral("Tarnel"), QStringLiteral("marker"),
                      {{QStringLiteral("marker"), QStringLiteral("M"), choose(QStringLiteral("marker"))}});
        QTRY_COMPARE(server.notifications.size(), 2);
        server.invokeAction(server.notifications.at(1).id, QStringLiteral("marker"));
        QTRY_COMPARE(chosen.size(), 2);
        QCOMPARE(chosen, (QStringList{QStringLiteral("default"), QStringLiteral("marker")}));
    }

    // A notification whose buttons have served is taken off the screen
    // by its poster: at once when shown, as soon as the server gives its id
    // when it was closed before, and never shown when closed while it
    // waited for the server's abilities (a notifier's first post with
    // buttons does). It then answers no more; the others still do.
    void closedByItsPoster_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("waiting for the server's abilities") << QStringLiteral("waiting");
        QTest::newRow("sent, id not known yet") << QStringLiteral("sent");
        QTest::newRow("shown") << QStringLiteral("shown");
    }

    void closedByItsPoster()
    {
        QFETCH(QString, when);
        FakeNotificationServer server;
        server.capabilities << QStringLiteral("actions");
        QVERIFY(server.ready());
        Notifier notifier(QStringLiteral("Tarnel"), QStringLiteral("com.merrow.tarnel"),
                          QStringLiteral("com.merrow.tarnel"));
        int closedChosen = 0;
        int otherChosen = 0;
        const auto retry = [](int &count) {
            return QList<Notifier::Action>{{QStringLiteral("retry"), QStringLiteral("Retry"), [&count] { ++count; }}};
        };

        if (when != QLatin1String("waiting")) {
            notifier.post(QStringLiteral("Error"), QStringLiteral("earlier"), retry(otherChosen));
            QTRY_COMPARE(server.notifications.size(), 1);
        }
        const qsizetype before = server.notifications.size();
        const quint64 token = notifier.post(QStringLiteral("Error"), QStringLiteral("retry me"), retry(closedChosen));
        if (when == QLatin1String("shown"))
            QTRY_COMPARE(server.notifications.size(), before + 1);
        notifier.close(token);
        notifier.post(QStringLiteral("Error"), QStringLiteral("after"), retry(otherChosen));
        QTRY_VERIFY(!server.notifications.isEmpty() && server.notifications.constLast().body == QLatin1String("after"));

        if (when == QLatin1String("waiting")) {
            QCOMPARE(server.notifications.size(), 1);
            QCOMPARE(server.closeRequests, QList<uint>{});
            return;
        }
        QCOMPARE(server.notifications.size(), before + 2);
        const uint closed = server.notifications.at(before).id;
        QCOMPARE(server.notifications.at(before).body, QStringLiteral("retry me"));
        QTRY_COMPARE(server.closeRequests, QList<uint>{closed});
        server.invokeAction(closed, QStringLiteral("retry"));
        server.invokeAction(server.notifications.constLast().id, QStringLiteral("retry"));
        QTRY_COMPARE(otherChosen, 1);
        QCOMPARE(closedChosen, 0);
        notifier.close(token); // again: nothing more
        QCOMPARE(server.closeRequests.size(), 1);
    }
};

TARNEL_TEST_IN_GROUP(TstNotifier, kPrivateDesktopGroup)
#include "tst_notifier.moc"
