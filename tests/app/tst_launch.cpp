/*
 * Drives the app's launch in two ways: in the test process, by building an AppContext and an
 * AppDelegate and calling applicationDidFinishLaunching, and as a separate process, by running the
 * built binary through QProcess under a prepared environment. TstLaunch's in-process tests check
 * what launch builds and in which order, what it clears from or keeps out of the recordings
 * folder, and what it reports to a FakeNotificationServer. LaunchedApp runs the binary against a
 * temporary XDG tree for the storage faults that must show before any object exists.
 * TstCommandLine checks the binary's answers to options with no display, and the stderr line it
 * prints about where it runs, against a tray owner faked on X11. init clears the onboarding and
 * floating-button keys and the recordings folder before every TstLaunch test, so no test sees
 * another's state.
 */
#include "dictation/AudioLevelIndicatorController.h"
#include "dictation/AudioLevelIndicatorState.h"
#include "core/DatabaseManager.h"
#include "dictation/FABController.h"
#include "FakeNotificationServer.h"
#include "core/KeychainHelper.h"
#include "core/Localization.h"
#include "MemorySecretStore.h"
#include "dictation/PasteActionController.h"
#include "dictation/PasteHintState.h"
#include "dictation/PasteModeChoiceController.h"
#include "core/Paths.h"
#include "PrivateXServer.h"
#include "ServiceSkip.h"
#include "dictation/ProcessingOverlayController.h"
#include "core/ShortcutText.h"
#include "skills/SkillManager.h"
#include "dictation/SpeechManager.h"
#include "dictation/DictationController.h"
#include "dictation/WavWriter.h"
#include "app/Roads.h"
#include "core/StandardColors.h"
#include "platform/desktop/StatusItem.h"
#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "app/TrayController.h"
#include "app/WindowManager.h"
#include "TestRegistry.h"
#include "platform/desktop/Updater.h"
#include "core/UserDefaults.h"

#include <tarnel/BuildConfig.h>

#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>

#include <algorithm>

namespace {

// Makes any missing parent folders, then writes the content in one call. Returns true only when
// every byte was written, so a QVERIFY around it stops the test on a path it could not create. The
// default "x" is for files whose content does not matter.
bool writeFile(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// True only for an existing folder with no entries at all. Hidden and system entries count, and
// NoDotAndDotDot drops "." and "..", so a folder holding only ".hidden" is not empty and a missing
// folder is not empty either.
bool isEmptyDir(const QString &path)
{
    return QFileInfo(path).isDir()
        && QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// Starts the real app with its settings and data under `root` (see the
// fixtures below), as the desktop would; stopped with the object.
class LaunchedApp
{
public:
    // Every XDG folder is moved under root, and root itself serves as the runtime folder, so the
    // app sees only the fixture's files. For example, root/config/Tarnel/Tarnel.conf is the
    // settings file the storage tests prepare. start() returns at once; started() waits for the
    // process.
    explicit LaunchedApp(const QString &root)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
        // Off the shared X server: its global shortcuts stay free for the
        // tests running beside this one.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        // The app's stderr appears in the test log, while stdout is captured by QProcess.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TARNEL_BINARY), QStringList());
    }
    // terminate() asks the app to quit, kill() follows after 10 s, and the last wait reaps the
    // process. Tests declare their QTemporaryDir before the LaunchedApp, so this runs first and
    // the app has exited before its root folder is removed.
    ~LaunchedApp()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }
    // Blocks until the process has started, up to QProcess's default 30 s. Returns false if the
    // binary could not be run.
    bool started() { return m_process.waitForStarted(); }

private:
    QProcess m_process;
};

} // namespace

// Each test builds its own AppContext and AppDelegate in the test process and calls
// applicationDidFinishLaunching itself. The storage tests start the binary through LaunchedApp
// instead.
class TstLaunch : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function. It removes the two keys rather than setting
    // them, so rows that expect a never-set value start from one. It deletes the recordings folder
    // so that a leftover from one test never reaches the next launch.
    void init()
    {
        UserDefaults settings(UserDefaults::defaultFilePath());
        settings.remove(QStringLiteral("onboarding_completed"));
        settings.remove(QStringLiteral("fab_hidden"));
        QDir(Paths::recordingsDir()).removeRecursively();
    }

    // Leftovers go before anything is built, the onboarding and the floating
    // button come last.
    void buildsInOrder()
    {
        // isEmptyDir also needs the folder to exist. The log therefore shows "(leftovers gone)"
        // only if launch emptied the folder and kept it.
        QVERIFY(writeFile(Paths::recordingsDir() + QStringLiteral("/tarnel_leftover.wav")));

        // Each factory appends its name when the delegate calls it, so the log's order is the
        // order in which the delegate builds these objects.
        QStringList log;
        AppContext appContext;
        AppDelegate::Factories factories;
        factories.updater = [&](QObject *parent) {
            log << QStringLiteral("updater");
            // Checked inside the factory, at the moment the updater is built, which proves the
            // leftover was removed before the updater existed.
            if (isEmptyDir(Paths::recordingsDir()))
                log << QStringLiteral("(leftovers gone)");
            return new Updater(QUrl(QStringLiteral("https://example.invalid/download")), parent);
        };
        factories.statusItem = [&](QObject *parent) {
            log << QStringLiteral("status item");
            return new StatusItem(parent);
        };
        factories.floatingButton = [&](QQmlEngine *engine, QObject *parent) {
            log << QStringLiteral("floating button");
            return new FABController({appContext.settings(), appContext.notifications(), appContext.scheduler(),
                                      appContext.compositor()},
                                     engine, nullptr, parent);
        };
        AppDelegate delegate(appContext, factories);

        delegate.applicationDidFinishLaunching();

        // The expected order puts the updater first, with the cleanup already done when it is
        // built, then the status item, then the floating button last.
        QCOMPARE(log, (QStringList{QStringLiteral("updater"), QStringLiteral("(leftovers gone)"),
                                   QStringLiteral("status item"), QStringLiteral("floating button")}));
        QVERIFY(delegate.updaterController()->isStarted());
        QVERIFY(!delegate.tray()->statusItem()->icon().isNull());
        QVERIFY(delegate.tray()->statusItem()->menu());
        // init removed onboarding_completed, so this launch counts as not onboarded and must show
        // the onboarding window.
        QVERIFY(delegate.windows()->onboardingWindow() && delegate.windows()->onboardingWindow()->isVisible());
        QVERIFY(delegate.fabController()->window()->isVisible());
        // Launch made no other window: settings and tutorial wait for a request.
        QVERIFY(!delegate.windows()->settingsWindow());
        QVERIFY(!delegate.windows()->tutorialWindow());
    }

    // Only what is inside Tarnel's own temporary folder goes, whatever links
    // inside it point to.
    void emptiesOnlyTheTemporaryFolder()
    {
        // The sibling file sits in the parent of the recordings folder, beside it rather than
        // inside, and must survive the cleanup.
        const QString temp = Paths::recordingsDir();
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString sibling = QFileInfo(temp).absolutePath() + QStringLiteral("/sibling.txt");
        const QString outsideFile = outside.filePath(QStringLiteral("kept.txt"));
        const QString outsideDirFile = outside.filePath(QStringLiteral("folder/kept.txt"));
        QVERIFY(writeFile(sibling));
        QVERIFY(writeFile(outsideFile, "outside"));
        QVERIFY(writeFile(outsideDirFile, "outside"));

        QVERIFY(writeFile(temp + QStringLiteral("/tarnel_1234.wav")));
        QVERIFY(writeFile(temp + QStringLiteral("/.hidden")));
        QVERIFY(writeFile(temp + QStringLiteral("/nested/deeper/file")));
        // Both links point at targets outside the folder. Deleting a link must not delete the file
        // or folder it points to, which the checks after launch confirm.
        QVERIFY(QFile::link(outsideFile, temp + QStringLiteral("/file-link")));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("folder")), temp + QStringLiteral("/folder-link")));

        AppContext appContext;

        AppDelegate delegate(appContext);
        delegate.applicationDidFinishLaunching();

        // The folder must still exist and be empty: links, hidden files and nested folders are all
        // gone.
        QVERIFY(isEmptyDir(temp));
        QVERIFY(QFile::exists(sibling));
        QVERIFY(QFile::exists(outsideFile));
        QVERIFY(QFile::exists(outsideDirFile));
        // Reading the content back shows the target was neither emptied nor replaced through the
        // link.
        QFile kept(outsideDirFile);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("outside"));
        // The sibling lies outside any temporary folder, so the test removes it itself. The
        // outside files go when the QTemporaryDir is destroyed.
        QFile::remove(sibling);
    }

    // The recording a run left when it ended mid-dictation (a crash, a
    // kill, a power cut) is kept for a retry, its header completed; older
    // leftovers go with the rest of the folder, and so do what came after
    // it without being a dictation: a file too short to be one (a press,
    // then a crash within a second), an agent's utterance. A recording
    // another instance still writes (two run without a session bus,
    // sharing the folder) is neither taken nor deleted.
    void keepsTheSpeechAnEarlierRunLeft_data()
    {
        // Rows vary whether a second writer holds a recording open, and whether a newer
        // non-dictation file sits beside the leftovers.
        QTest::addColumn<bool>("anotherInstanceRecords");
        QTest::addColumn<QString>("after"); // a newer file that is not the speech
        QTest::addColumn<qsizetype>("afterSamples");
        QTest::newRow("alone") << false << QString() << qsizetype(0);
        QTest::newRow("another instance records") << true << QString() << qsizetype(0);
        QTest::newRow("a short recording after it") << false << QStringLiteral("tarnel_SHORT.wav") << qsizetype(16000);
        QTest::newRow("an agent's utterance after it") << false << QStringLiteral("agent_UTTERANCE.wav") << qsizetype(64000);
    }

    void keepsTheSpeechAnEarlierRunLeft()
    {
        QFETCH(bool, anotherInstanceRecords);
        QFETCH(QString, after);
        QFETCH(qsizetype, afterSamples);
        const QString temp = Paths::recordingsDir();
        // The place where the app keeps a recording for retry. It is removed first so the size
        // check reads this launch's copy, and the guard removes it again however the test ends.
        const QString kept = Paths::dataDirPath() + QStringLiteral("/failed-recording.wav");
        QFile::remove(kept);
        auto cleanup = qScopeGuard([&kept] { QFile::remove(kept); });
        // A recording cut off before its header was written whole.
        const auto leftover = [&temp](const QString &name, qsizetype samples, qint64 age) {
            QByteArray bytes = QByteArray::fromHex("52494646240000005741564566"
                                                   "6d74201000000001000100803e0000007d0000020010006461746100000000");
            bytes.append(QByteArray(samples * 2, '\x10'));
            const QString path = temp + QLatin1Char('/') + name;
            QFile file(path);
            return writeFile(path, bytes) && file.open(QIODevice::ReadWrite)
                && file.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime);
        };
        // OLDER is an hour old with 64000 samples; NEWER is 5 s old with 48000. The launch is
        // expected to keep NEWER: 48000 samples × 2 bytes = 96000 data bytes, as checked below.
        QVERIFY(leftover(QStringLiteral("tarnel_OLDER.wav"), 64000, 3600));
        QVERIFY(leftover(QStringLiteral("tarnel_NEWER.wav"), 48000, 5));
        // This file is 1 s old, the newest of all, so picking the newest file alone would choose
        // it. The rows expect NEWER to be kept anyway and this file to be deleted.
        if (!after.isEmpty())
            QVERIFY(leftover(after, afterSamples, 1));
        // A file that is no recording at all; the expected folder listing holds at most
        // tarnel_WRITING.wav, so this must go.
        QVERIFY(writeFile(temp + QStringLiteral("/other")));
        WavWriter other;
        const QString writing = temp + QStringLiteral("/tarnel_WRITING.wav");
        const QVector<qint16> samples(64000, 100);
        // Only in this row is the writer opened and fed, and it stays open through the launch, so
        // the file is mid-write when the app looks at the folder.
        if (anotherInstanceRecords) {
            QString error;
            QVERIFY(other.open(writing, 16000, 1, &error));
            QVERIFY(other.write(samples.constData(), samples.size()));
        }

        AppContext appContext;
        AppDelegate delegate(appContext);
        delegate.applicationDidFinishLaunching();

        // QTRY_VERIFY polls while processing events, up to Qt's default 5 s, since finding and
        // keeping the recording may finish after launch returns.
        QTRY_VERIFY(delegate.roads()->dictation()->hasFailedRecording());
        const QStringList left = anotherInstanceRecords ? QStringList{QStringLiteral("tarnel_WRITING.wav")} : QStringList();
        // An exact listing: empty, or only the file another writer still holds.
        QTRY_COMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), left);
        QCOMPARE(WavWriter::readableDataBytes(kept), std::optional<qint64>(96000));
        if (anotherInstanceRecords) {
            // A second write after the launch, then a close. The expected 4 × 64000 = 256000 bytes
            // are two writes of 64000 two-byte samples in the same file, so the app neither
            // removed nor cut it while it was being written.
            QVERIFY(other.write(samples.constData(), samples.size()));
            QVERIFY(other.close());
            QCOMPARE(WavWriter::readableDataBytes(writing), std::optional<qint64>(4 * samples.size()));
            QFile::remove(writing);
        }
        // A kept recording makes the tray offer a retry.
        QVERIFY(delegate.tray()->retryMenuItem()->isVisible());
    }

    // What launch finds wrong with the settings file or Tarnel's folders is
    // told at once, naming the file kept aside or the folder; a settings file
    // readable by others becomes the owner's only.
    void tellsAboutStorageAtLaunch_data()
    {
        // Each fixture breaks storage in one way before the binary starts.
        QTest::addColumn<QString>("fixture");
        QTest::newRow("damaged settings file") << QStringLiteral("damaged");
        QTest::newRow("settings folder cannot be made") << QStringLiteral("config blocked");
        QTest::newRow("data folder cannot be made") << QStringLiteral("data blocked");
        QTest::newRow("settings readable by others") << QStringLiteral("open modes");
    }

    void tellsAboutStorageAtLaunch()
    {
        QFETCH(QString, fixture);
        // Notifications reach FakeNotificationServer over the session bus, so the test cannot run
        // without one.
        if (!QDBusConnection::sessionBus().isConnected())
            SKIP_WITHOUT_SERVICE("No session bus: run through scripts/test");
        FakeNotificationServer notifications;
        QVERIFY(notifications.ready());

        QTemporaryDir root;
        const QString configFolder = root.filePath(QStringLiteral("config/Tarnel"));
        const QString settingsFile = configFolder + QStringLiteral("/Tarnel.conf");
        const QString dataFolder = root.filePath(QStringLiteral("data/Tarnel"));
        // The damaged text stops mid-key and cannot be parsed. The valid settings carry a token so
        // the last row can check that the file's content survived.
        const QByteArray damaged = "{\n    \"onboarding_completed\": true,\n    \"paste_mo";
        const QByteArray settings = "{\"onboarding_completed\": true, \"TARNEL_BACKEND_TOKEN\": \"t\"}";
        if (fixture == QLatin1String("damaged")) {
            QVERIFY(writeFile(settingsFile, damaged));
        } else if (fixture == QLatin1String("config blocked")) {
            // A plain file sits where the settings folder must go, so the app cannot create that
            // folder.
            QVERIFY(writeFile(configFolder, "a file where the folder should be"));
        } else if (fixture == QLatin1String("data blocked")) {
            QVERIFY(writeFile(dataFolder, "a file where the folder should be"));
            QVERIFY(writeFile(settingsFile, settings));
        } else {
            QVERIFY(writeFile(settingsFile, settings));
            // In Qt's permission flags these values grant read to group and others: 0x0050 and
            // 0x0005 on the folder, 0x0040 and 0x0004 on the file.
            QVERIFY(QFile::setPermissions(configFolder, QFileDevice::Permissions(0x7755)));
            QVERIFY(QFile::setPermissions(settingsFile, QFileDevice::Permissions(0x6644)));
        }

        LaunchedApp app(root.path());
        QVERIFY(app.started());
        // True when any notification received so far has a body containing path. The list grows as
        // messages arrive during the event processing of the QTRY polls.
        const auto toldAbout = [&](const QString &path) {
            for (const FakeNotificationServer::Notification &n : std::as_const(notifications.notifications)) {
                if (n.body.contains(path))
                    return true;
            }
            return false;
        };

        if (fixture == QLatin1String("damaged")) {
            const QString pattern = QStringLiteral("Tarnel.conf.unreadable-*");
            // 20 s timeouts allow for a separate process to start and reach its storage checks.
            QTRY_VERIFY_WITH_TIMEOUT(!QDir(configFolder).entryList({pattern}).isEmpty(), 20000);
            // The suffix after "unreadable-" is not fixed, so the actual name is read back from
            // the folder.
            const QString keptAs = configFolder + QLatin1Char('/') + QDir(configFolder).entryList({pattern}).first();
            QTRY_VERIFY_WITH_TIMEOUT(toldAbout(keptAs), 20000);
            QFile kept(keptAs);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), damaged);
            // Masking with 0x0077 keeps only the group and other bits. None may remain on the copy
            // kept aside.
            QCOMPARE(kept.permissions() & 0x0077, QFileDevice::Permissions());
        } else if (fixture == QLatin1String("config blocked")) {
            QTRY_VERIFY_WITH_TIMEOUT(toldAbout(configFolder), 20000);
        } else if (fixture == QLatin1String("data blocked")) {
            QTRY_VERIFY_WITH_TIMEOUT(toldAbout(dataFolder), 20000);
        } else {
            // Polls until the app has tightened the file. The folder must lose its group and other
            // bits too, and the token still being present shows the file was tightened in place,
            // not reset.
            QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(settingsFile).permissions() & 0x0077, QFileDevice::Permissions(), 20000);
            QCOMPARE(QFileInfo(configFolder).permissions() & 0x0077, QFileDevice::Permissions());
            QFile kept(settingsFile);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QVERIFY(kept.readAll().contains("TARNEL_BACKEND_TOKEN"));
        }
    }

    // A launch with nothing wrong says nothing about storage: a note posted
    // after launch arrives alone.
    void quietWhenStorageIsFine()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            SKIP_WITHOUT_SERVICE("No session bus: run through scripts/test");
        FakeNotificationServer notifications;
        QVERIFY(notifications.ready());
        AppContext appContext;
        // Onboarding is marked done for this launch.
        appContext.settings().setValue(QStringLiteral("onboarding_completed"), true);

        AppDelegate delegate(appContext);
        delegate.applicationDidFinishLaunching();
        delegate.postNotification(QStringLiteral("Tarnel"), QStringLiteral("after launch"));

        // Waits for the first notification, which must be the marker. A storage notice from launch
        // that arrived first would fail the comparison.
        QTRY_VERIFY(!notifications.notifications.isEmpty());
        QCOMPARE(notifications.notifications.first().body, QStringLiteral("after launch"));
    }

    // The skills file is read at the skills' first use, not at launch: an
    // unreadable one stays in place through the launch (which tells about an
    // unreadable settings file in the same step), and is set aside and told
    // about, naming the copy that keeps it, when the skills are first used.
    void tellsAboutDamagedSkillsAtFirstUse()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            SKIP_WITHOUT_SERVICE("No session bus: run through scripts/test");
        FakeNotificationServer notifications;
        QVERIFY(notifications.ready());
        // Same check as the storage test's helper, written with any_of; it matches on a part of
        // the body.
        const auto toldAbout = [&notifications](const QString &text) {
            return std::any_of(notifications.notifications.cbegin(), notifications.notifications.cend(),
                               [&text](const FakeNotificationServer::Notification &n) { return n.body.contains(text); });
        };
        // Skills JSON cut off mid-key, so it cannot be parsed.
        const QByteArray damaged = "[{\"name\": \"Coach\", \"prom";
        {
            // The scope stops the launched app and removes its root before the in-process half
            // runs.
            QTemporaryDir root;
            const QString configFolder = root.filePath(QStringLiteral("config/Tarnel"));
            const QString skillsFile = root.filePath(QStringLiteral("data/Tarnel/skills.json"));
            // The settings are damaged too, so launch posts a notice. Waiting for it shows the
            // launch got past its storage checks before the skills file is checked as untouched.
            QVERIFY(writeFile(configFolder + QStringLiteral("/Tarnel.conf"), "{\"onboarding_comp"));
            QVERIFY(writeFile(skillsFile, damaged));
            LaunchedApp app(root.path());
            QVERIFY(app.started());
            QTRY_VERIFY_WITH_TIMEOUT(toldAbout(QStringLiteral("Tarnel.conf.unreadable-")), 20000);
            QVERIFY(QFile::exists(skillsFile));
            // No notice names the skills file, although launch did report storage.
            QVERIFY(!toldAbout(QStringLiteral("skills.json")));
        }

        QTemporaryDir data;
        const QString skillsFile = data.filePath(QStringLiteral("skills.json"));
        QVERIFY(writeFile(skillsFile, damaged));
        AppContext appContext;
        AppDelegate delegate(appContext);
        // The SkillManager works on this file directly. setAsidePath() reports where
        // setAsideAndTell put the copy, and it must be non-empty.
        SkillManager skills(skillsFile);
        skills.setAsideAndTell(appContext.notifications());
        const QString keptAs = skills.setAsidePath();
        QVERIFY(!keptAs.isEmpty());
        QTRY_VERIFY(toldAbout(keptAs));
        QFile kept(keptAs);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
    }

    // The memories database is opened at the agent's first use, after
    // launch: a damaged one set aside then is told about, naming the copy
    // that keeps the memories.
    void tellsAboutDamagedMemoriesWhenOpened()
    {
        // Notifications go over the session bus to the fake server.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("No session bus: run through scripts/test");
        FakeNotificationServer notifications;
        QVERIFY(notifications.ready());
        AppContext appContext;
        appContext.settings().setValue(QStringLiteral("onboarding_completed"), true);
        AppDelegate delegate(appContext);
        delegate.applicationDidFinishLaunching();

        QTemporaryDir data;
        // 8192 'x' bytes make a history file that is no database, so opening it must set it aside.
        QVERIFY(writeFile(data.filePath(QStringLiteral("history.sqlite")), QByteArray(8192, 'x')));
        // The copy is made while the manager is constructed: setAsidePath() is already non-empty
        // right after.
        const DatabaseManager store(data.path(), {}, &appContext.notifications());
        QVERIFY(!store.setAsidePath().isEmpty());

        // Counts the notifications whose body names the copy.
        const auto told = [&] {
            int count = 0;
            for (const FakeNotificationServer::Notification &n : std::as_const(notifications.notifications))
                count += n.body.contains(store.setAsidePath()) ? 1 : 0;
            return count;
        };
        QTRY_COMPARE(told(), 1);
        // Once the marker has arrived last, the count must still be 1: the damage was reported
        // once, not again later.
        delegate.postNotification(QStringLiteral("Tarnel"), QStringLiteral("after"));
        QTRY_VERIFY(!notifications.notifications.isEmpty()
                    && notifications.notifications.last().body == QLatin1String("after"));
        QCOMPARE(told(), 1);
    }

    void showsOnboardingUntilCompleted_data()
    {
        // QVariant() stands for a value that was never set. Only true hides onboarding; false
        // still shows it.
        QTest::addColumn<QVariant>("completed");
        QTest::addColumn<bool>("shown");
        QTest::newRow("first launch") << QVariant() << true;
        QTest::newRow("not completed") << QVariant(false) << true;
        QTest::newRow("completed") << QVariant(true) << false;
    }

    void showsOnboardingUntilCompleted()
    {
        QFETCH(QVariant, completed);
        QFETCH(bool, shown);
        AppContext appContext;
        appContext.settings().setValue(QStringLiteral("onboarding_completed"), completed);

        AppDelegate delegate(appContext);
        delegate.applicationDidFinishLaunching();

        // When onboarding is not shown, launch does not build its window at all.
        QCOMPARE(delegate.windows()->onboardingWindow() != nullptr, shown);
        if (shown)
            QVERIFY(delegate.windows()->onboardingWindow()->isVisible());
    }

    void floatingButtonFollowsTheSetting_data()
    {
        // Only true hides the button; a value never set and false both show it.
        QTest::addColumn<QVariant>("hidden");
        QTest::addColumn<bool>("shown");
        QTest::newRow("never set") << QVariant() << true;
        QTest::newRow("shown") << QVariant(false) << true;
        QTest::newRow("hidden") << QVariant(true) << false;
    }

    void floatingButtonFollowsTheSetting()
    {
        QFETCH(QVariant, hidden);
        QFETCH(bool, shown);
        AppContext appContext;
        appContext.settings().setValue(QStringLiteral("onboarding_completed"), true);
        appContext.settings().setValue(QStringLiteral("fab_hidden"), hidden);

        AppDelegate delegate(appContext);
        delegate.applicationDidFinishLaunching();

        // The tray's menu item is checked exactly when the button window is visible.
        QCOMPARE(delegate.fabController()->window()->isVisible(), shown);
        QCOMPARE(delegate.tray()->fabMenuItem()->isChecked(), shown);
    }

    // The real delegate builds the level panel (ready, grey, not shown, no
    // window yet) fed by the microphone's level and the floating button, whose
    // gear opens the settings; the paste hint and choosers come when first
    // asked for.
    void buildsThePanelsAndTheButton()
    {
        AppContext appContext;
        appContext.settings().setValue(QStringLiteral("onboarding_completed"), true);
        AppDelegate delegate(appContext);
        delegate.applicationDidFinishLaunching();
        // Runs the events queued during launch before the state is inspected.
        QCoreApplication::processEvents();

        AudioLevelIndicatorController *levelPanel = delegate.audioLevelIndicator();
        QVERIFY(levelPanel);
        QCOMPARE(levelPanel->state()->status(), L(QStringLiteral("status_ready")));
        QCOMPARE(levelPanel->state()->statusColor(), StandardColors::gray);
        QVERIFY(!levelPanel->state()->isProcessing());
        QVERIFY(!levelPanel->state()->isVisible());
        QVERIFY(!levelPanel->window());

        // No such child exists yet, but processingOverlay() returns one, so the accessor builds
        // the overlay on its first call.
        QVERIFY(!delegate.findChild<ProcessingOverlayController *>());
        QVERIFY(!delegate.findChild<PasteActionController *>());
        QVERIFY(!delegate.findChild<PasteModeChoiceController *>());
        QVERIFY(delegate.processingOverlay());
        QVERIFY(!delegate.processingOverlay()->pasteHintState()->isVisible());

        // The choosers' panels come with their first show, made from the
        // delegate's engine, and go before it.
        PasteActionController *targets = delegate.pasteActionController();
        PasteModeChoiceController *mode = delegate.pasteModeChoiceController();
        QVERIFY(targets && !targets->window());
        QVERIFY(mode && !mode->window());
        // Showing each chooser builds its window; the "none" argument and a callback that ignores
        // its answer are enough to open them.
        targets->show(QStringLiteral("none"));
        mode->show([](bool) {});
        QVERIFY(targets->window() && targets->window()->isVisible());
        QVERIFY(mode->window() && mode->window()->isVisible());

        FABController *fab = delegate.fabController();
        QVERIFY(fab && fab->window());
        QVERIFY(fab->window()->isVisible());
        // Tapping the gear creates and shows the settings window, which launch itself never makes.
        fab->viewState()->settingsTapped();
        QVERIFY(delegate.windows()->settingsWindow() && delegate.windows()->settingsWindow()->isVisible());

        // The microphone's level reaches the panel.
        QVERIFY(delegate.speechManager() && delegate.speechManager()->onLevelUpdate);
        // onLevelUpdate is a callable the delegate sets on the speech manager; the value given
        // must reach the panel's state unchanged.
        delegate.speechManager()->onLevelUpdate(0.4f);
        QCOMPARE(levelPanel->state()->audioLevel(), 0.4f);
    }

    // A key left in the settings by an older version moves to the keyring at
    // launch and leaves the settings file.
    void movesALegacyKeyToTheKeyring()
    {
        // Secrets go to an in-memory store the test can read directly. The shared_ptr lets
        // AppContext and the test hold the same store.
        auto store = std::make_shared<MemorySecretStore>();
        AppContext appContext(store);
        appContext.settings().setValue(QStringLiteral("onboarding_completed"), true);
        // Removing the flag makes the migration due at this launch.
        appContext.settings().remove(QStringLiteral("keychain_migration_done"));
        appContext.settings().setValue(QStringLiteral("openai_api_key"), QStringLiteral("sk-legacy"));

        AppDelegate delegate(appContext);
        delegate.applicationDidFinishLaunching();
        // The keyring is written off the main thread; the flag follows.
        QTRY_VERIFY(appContext.settings().boolValue(QStringLiteral("keychain_migration_done")));

        QCOMPARE(store->items.value(QStringLiteral("openai_api_key")), QByteArray("sk-legacy"));
        // The key must be gone from the settings file, not merely copied to the store.
        QVERIFY(!appContext.settings().contains(QStringLiteral("openai_api_key")));
        QVERIFY(appContext.settings().boolValue(QStringLiteral("keychain_migration_done")));
    }
};

TARNEL_TEST_IN_GROUP(TstLaunch, kPrivateBusGroup)

// The built app as the user starts it: what its command line answers, and
// what it says once it runs.
class TstCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Options are answered before any display is opened; an option the app
    // does not know is a usage error, never a start.
    void answersOptionsWithoutADisplay_data()
    {
        // Each row gives arguments, the expected exit code, and the exact stdout and stderr.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // Built from BuildConfig::version, so the expected line follows the build.
        const QString version = QStringLiteral("Tarnel %1\n").arg(QLatin1String(BuildConfig::version));
        const QString usage = QStringLiteral("Usage: tarnel [--version] [--help] [URL...]\n"
                                             "Starts Tarnel in the system tray, or hands the URLs to the\n"
                                             "Tarnel already running.\n");
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << version << QString();
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << 0 << version << QString();
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << usage << QString();
        // -h is answered even after a URL; the URL is not acted on.
        QTest::newRow("-h after a URL") << QStringList{QStringLiteral("tarnel://notion?code=x"), QStringLiteral("-h")}
                                        << 0 << usage << QString();
        QTest::newRow("unknown long option")
            << QStringList{QStringLiteral("--verbose")} << 2 << QString()
            << QStringLiteral("tarnel: unknown option \"--verbose\"\n") + usage;
        QTest::newRow("unknown short option")
            << QStringList{QStringLiteral("-x")} << 2 << QString()
            << QStringLiteral("tarnel: unknown option \"-x\"\n") + usage;
        // An unknown option wins over --version: exit code 2 and nothing on stdout, so every
        // argument is checked before any is answered.
        QTest::newRow("unknown option beside --version")
            << QStringList{QStringLiteral("--version"), QStringLiteral("--quiet")} << 2 << QString()
            << QStringLiteral("tarnel: unknown option \"--quiet\"\n") + usage;
        QTest::newRow("unknown option beside a URL")
            << QStringList{QStringLiteral("tarnel://notion?code=x"), QStringLiteral("--open")} << 2 << QString()
            << QStringLiteral("tarnel: unknown option \"--open\"\n") + usage;
    }

    void answersOptionsWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);

        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A start would fail at once here: no display, no session bus.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(TARNEL_BINARY), arguments);
        // Up to 30 s for the process to exit on its own.
        QVERIFY(app.waitForFinished(30000));

        // NormalExit rules out a crash. Both streams are compared in full, so any extra output
        // fails the row.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(app.readAllStandardError()), err);
        QCOMPARE(QString::fromUtf8(app.readAllStandardOutput()), out);
        QCOMPARE(app.exitCode(), exitCode);
    }

    // Started with no window of its own, the app says on stderr where to
    // find it (the tray, or without one the floating button and the
    // dictation shortcut), that starting it again opens its settings, and
    // where its settings file is.
    void saysWhereItRuns_data()
    {
        // With no tray, the floating button and the default shortcut are named; the third row
        // stores Ctrl+Shift+A and hides the button, so only the shortcut is named.
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QByteArray>("shortcut"); // stored JSON, none for the default
        QTest::addColumn<bool>("fabHidden");
        QTest::addColumn<QString>("where");
        QTest::newRow("tray") << true << QByteArray() << false
                              << QStringLiteral("Tarnel is running in the system tray");
        QTest::newRow("no tray") << false << QByteArray() << false
                                 << QStringLiteral("Tarnel is running; no system tray is available, "
                                                   "use the floating button and Alt+Space");
        QTest::newRow("no tray, own shortcut, button hidden")
            << false
            << ShortcutText::toJson({PortableKeys::kKeyA, ShortcutText::kControl | ShortcutText::kShift}) << true
            << QStringLiteral("Tarnel is running; no system tray is available, use Ctrl+Shift+A");
    }

    void saysWhereItRuns()
    {
        QFETCH(bool, tray);
        QFETCH(QByteArray, shortcut);
        QFETCH(bool, fabHidden);
        QFETCH(QString, where);

        QTemporaryDir home;
        QVERIFY(home.isValid());
        // The path the app finds under the XDG_CONFIG_HOME set below, home/config, plus
        // Tarnel/Tarnel.conf. The expected stderr line names it.
        const QString settingsPath = home.filePath(QStringLiteral("config/Tarnel/Tarnel.conf"));
        {
            // The scope ends UserDefaults after sync(), so the file is complete before the app
            // starts.
            UserDefaults settings(settingsPath);
            // Onboarding done: the first-launch window is not what is tested.
            settings.setValue(QStringLiteral("onboarding_completed"), true);
            settings.setValue(QStringLiteral("fab_hidden"), fabHidden);
            if (!shortcut.isEmpty())
                settings.setValue(ShortcutText::kDefaultsPrefix + ShortcutText::kToggleRecording,
                                  QString::fromUtf8(shortcut));
            settings.sync();
        }

        // A tray, as far as the app can tell on X11: a window holding the
        // tray selection of the screen.
        Display *display = XOpenDisplay(nullptr);
        QVERIFY(display);
        Window trayWindow = 0;
        if (tray) {
            // The selection name ends in the screen number; screen 0 gives _NET_SYSTEM_TRAY_S0.
            const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
            trayWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
            XSetSelectionOwner(display, XInternAtom(display, selection.constData(), False), trayWindow,
                               CurrentTime);
            // Flushes the requests so the server knows the selection's owner before the app
            // starts.
            XSync(display, False);
        }
        // Destroys the window, which drops the selection, then closes the display. Scope guards
        // run in reverse order, so the app is stopped first.
        const auto closeDisplay = qScopeGuard([&] {
            if (trayWindow)
                XDestroyWindow(display, trayWindow);
            XCloseDisplay(display);
        });

        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // HOME and every XDG folder point into the temporary home, so nothing falls back to the
        // real user's files.
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        // A runtime folder of its own, as a session gives.
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("run"))));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        app.setProcessEnvironment(environment);
        // The spy exists before start(), so no stderr signal is missed.
        QSignalSpy said(&app, &QProcess::readyReadStandardError);
        app.start(QStringLiteral(TARNEL_BINARY), QStringList());
        const auto stop = qScopeGuard([&] {
            app.terminate();
            if (!app.waitForFinished(10000))
                app.kill();
        });

        QString lines;
        const QString expected = where + QStringLiteral(". Starting Tarnel again opens its settings. Settings file: ")
            + settingsPath + QLatin1Char('\n');
        // Reads until the expected text appears, the app exits, or 30 s pass with no new stderr.
        // The read after the loop picks up output that arrived without a later signal, and
        // QVERIFY2 prints everything read if the text never came.
        while (!lines.contains(expected) && app.state() != QProcess::NotRunning && said.wait(30000))
            lines += QString::fromUtf8(app.readAllStandardError());
        lines += QString::fromUtf8(app.readAllStandardError());
        QVERIFY2(lines.contains(expected), qPrintable(lines));
    }
};

// The started app grabs the hot keys: on the private X server and session
// bus, where no other test meets it.
TARNEL_TEST_IN_GROUP(TstCommandLine, kPrivateDesktopGroup)
#include "tst_launch.moc"
