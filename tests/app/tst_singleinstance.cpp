#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "PrivateXServer.h"
#include "ServiceSkip.h"
#include "platform/desktop/SingleInstance.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"
#include "app/WindowManager.h"

#include <tarnel/BuildConfig.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

// The running instance is this test process; the second one is the real app
// started the way the desktop starts it for a "tarnel:" link.
class TstSingleInstance : public QObject
{
    Q_OBJECT

    // Starts the app with `arguments` and waits for it to end while this
    // process goes on answering on the bus.
    static bool runSecond(const QStringList &arguments, int *exitCode)
    {
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        QSignalSpy finished(&second, &QProcess::finished);
        second.start(QStringLiteral(TARNEL_BINARY), arguments);
        if (!finished.wait(30000))
            return false;
        *exitCode = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
        return true;
    }

private slots:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            SKIP_WITHOUT_SERVICE("No session bus: run through scripts/test");
    }

    void secondProcessHandsOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("callback URL") << QStringList{QStringLiteral("tarnel://notion?code=x")}
                                      << QStringList{QStringLiteral("tarnel://notion?code=x")};
        QTest::newRow("two URLs, in order")
            << QStringList{QStringLiteral("tarnel://spotify?code=a%2Fb"), QStringLiteral("tarnel://google?code=c")}
            << QStringList{QStringLiteral("tarnel://spotify?code=a%2Fb"), QStringLiteral("tarnel://google?code=c")};
        QTest::newRow("no URL") << QStringList() << QStringList();
    }

    void secondProcessHandsOver()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, opened);
        SingleInstance running(QString::fromLatin1(BuildConfig::appId));
        QCOMPARE(running.claim(), SingleInstance::Role::Primary);
        QSignalSpy openRequested(&running, &SingleInstance::openRequested);
        QSignalSpy activateRequested(&running, &SingleInstance::activateRequested);

        int exitCode = -1;
        QVERIFY(runSecond(arguments, &exitCode));
        QCOMPARE(exitCode, 0);

        if (opened.isEmpty()) {
            QCOMPARE(activateRequested.count(), 1);
            QCOMPARE(openRequested.count(), 0);
        } else {
            QCOMPARE(openRequested.count(), 1);
            QStringList urls;
            for (const QUrl &url : openRequested.at(0).at(0).value<QList<QUrl>>())
                urls << url.toString(QUrl::FullyEncoded);
            QCOMPARE(urls, opened);
        }
    }

    // Started again without a link, Tarnel shows the settings of the
    // running instance (the way back to them with no tray and the floating
    // button hidden); a link opens no window.
    void secondLaunchOpensTheSettings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("settingsShown");
        QTest::newRow("no URL") << QStringList() << true;
        QTest::newRow("callback URL") << QStringList{QStringLiteral("tarnel://notion?code=x")} << false;
    }

    void secondLaunchOpensTheSettings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, settingsShown);
        SingleInstance running(QString::fromLatin1(BuildConfig::appId));
        QCOMPARE(running.claim(), SingleInstance::Role::Primary);
        AppContext appContext;
        UserDefaults &settings = appContext.settings();
        settings.setValue(QStringLiteral("onboarding_completed"), true);
        settings.setValue(QStringLiteral("fab_hidden"), true);
        const auto restore = qScopeGuard([&settings] { settings.remove(QStringLiteral("fab_hidden")); });
        AppDelegate delegate(appContext);
        delegate.serve(running);
        delegate.applicationDidFinishLaunching();
        QVERIFY(!delegate.windows()->settingsWindow());

        int exitCode = -1;
        QVERIFY(runSecond(arguments, &exitCode));
        QCOMPARE(exitCode, 0);
        QCoreApplication::processEvents();

        QCOMPARE(delegate.windows()->settingsWindow() != nullptr, settingsShown);
        if (settingsShown)
            QVERIFY(delegate.windows()->settingsWindow()->isVisible());
    }

    // A name holder that serves nothing cannot take the URL: the second
    // process says so and fails instead of running a second app.
    void silentHolderMakesTheSecondFail()
    {
        QDBusConnection holder = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                                QStringLiteral("silent-holder"));
        QVERIFY(holder.interface()->registerService(QString::fromLatin1(BuildConfig::appId)).isValid());

        int exitCode = -1;
        const bool ended = runSecond({QStringLiteral("tarnel://notion?code=x")}, &exitCode);
        holder.interface()->unregisterService(QString::fromLatin1(BuildConfig::appId));
        QDBusConnection::disconnectFromBus(QStringLiteral("silent-holder"));
        QVERIFY(ended);
        QCOMPARE(exitCode, 1);
    }

    // Once the running instance is gone, the name is free for the next one.
    void nameIsFreedOnExit()
    {
        {
            SingleInstance first(QString::fromLatin1(BuildConfig::appId));
            QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        }
        SingleInstance next(QString::fromLatin1(BuildConfig::appId));
        QCOMPARE(next.claim(), SingleInstance::Role::Primary);
    }
};

// On a session bus of its own: the app's name is claimed by every launch that
// other test processes make beside it on the shared bus.
TARNEL_TEST_IN_GROUP(TstSingleInstance, kPrivateDesktopGroup)
#include "tst_singleinstance.moc"
