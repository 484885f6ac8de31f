/*
 * Checks the locations Paths computes for the data and recordings folders, the mode those folders
 * get, how isWritableDir judges a path, and that emptyRecordingsDir clears only what lies inside.
 * Tests that change HOME or XDG variables restore them through EnvGuard when they leave. The
 * foreign-owner case reruns its own test function as another user through AsNobody, and the child
 * branch makes the checks.
 */
#include "AsNobody.h"
#include "core/Paths.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Owner and current-user bits are set and nothing for group or others; in QFileDevice the User
// bits describe the running user, so they match the Owner bits only when that user owns the
// folder.
QFileDevice::Permissions privateDir()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser | QFileDevice::ExeUser;
}

// Restores an environment variable when the test ends.
class EnvGuard
{
public:
    // Whether the variable is set is kept apart from its value, because qgetenv gives an empty
    // array both when the variable is unset and when it is set to empty.
    explicit EnvGuard(const char *name)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_value(qgetenv(name))
    {
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; every caller passes a string
    // literal.
    const char *m_name;
    bool m_had;
    QByteArray m_value;
};

} // namespace

class TstPaths : public QObject
{
    Q_OBJECT

private slots:
    void dataDirIsPrivate()
    {
        const QString dir = Paths::dataDir();
        QVERIFY(!dir.isEmpty());
        QVERIFY(dir.endsWith(QStringLiteral("/Tarnel")));
        QCOMPARE(QFileInfo(dir).permissions(), privateDir());
    }

    void isWritableDir_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("writable");
        QTest::newRow("folder") << QStringLiteral("folder") << true;
        QTest::newRow("file") << QStringLiteral("file") << false;
        QTest::newRow("missing") << QStringLiteral("missing") << false;
        QTest::newRow("under a file") << QStringLiteral("under a file") << false;
    }

    void isWritableDir()
    {
        QFETCH(QString, kind);
        QFETCH(bool, writable);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("file"));
        QFile made(file);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();
        // "under a file" names a path whose parent is a regular file, so nothing can be created
        // there and it counts as not writable.
        const QString path = kind == QLatin1String("folder") ? dir.path()
            : kind == QLatin1String("file")                  ? file
            : kind == QLatin1String("missing")               ? dir.filePath(QStringLiteral("missing"))
                                                              : file + QStringLiteral("/Tarnel");
        QCOMPARE(Paths::isWritableDir(path), writable);
    }

    // A data folder of another owner keeps its mode, but what it holds is
    // still the user's: it is returned, and it shows as not writable.
    void dataDirOfAnotherOwnerIsStillUsed()
    {
        // In the rerun child, dataDir must still return the folder under HOME, even though
        // isWritableDir reports that it cannot be written.
        if (AsNobody::isChild()) {
            const QString expected = qEnvironmentVariable("HOME") + QStringLiteral("/.qttest/share/Tarnel");
            QCOMPARE(Paths::dataDir(), expected);
            QVERIFY(!Paths::isWritableDir(expected));
            return;
        }
        if (!AsNobody::available())
            QSKIP("Needs root, a \"nobody\" account and an executable others can run, to make a folder that belongs to another user");
        QTemporaryDir fixture;
        QVERIFY(AsNobody::letIn(fixture.path()));
        const QString home = fixture.filePath(QStringLiteral("home"));
        const QString data = home + QStringLiteral("/.qttest/share/Tarnel");
        QVERIFY(QDir().mkpath(data));
        // In Qt's flags this gives owner and user full rights and group and others read and enter,
        // so the mode differs from privateDir and a mode left unchanged can be seen.
        QVERIFY(QFile::setPermissions(data, QFileDevice::Permissions(0x7755)));
        QVERIFY(AsNobody::giveAway(home));
        QByteArray output;
        // Reruns this same function in the child; its output is printed if the child fails.
        QVERIFY2(AsNobody::run("TstPaths", "dataDirOfAnotherOwnerIsStillUsed", home, &output), output.constData());
    }

    // The recordings live on disk, apart from the runtime folder that a
    // logout empties, never in /tmp.
    void recordingsDirIsOnDisk_data()
    {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("expected"); // under the home folder
        QTest::newRow("state folder set") << QByteArray("/state") << QStringLiteral("/state/Tarnel/recordings");
        QTest::newRow("unset") << QByteArray() << QStringLiteral("/.local/state/Tarnel/recordings");
        // A relative XDG_STATE_HOME is ignored, so the fallback under HOME/.local/state applies,
        // as when the variable is unset.
        QTest::newRow("relative, so not valid") << QByteArray("state") << QStringLiteral("/.local/state/Tarnel/recordings");
    }

    void recordingsDirIsOnDisk()
    {
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, expected);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        EnvGuard homeGuard("HOME");
        EnvGuard stateGuard("XDG_STATE_HOME");
        EnvGuard runtimeGuard("XDG_RUNTIME_DIR");
        qputenv("HOME", QFile::encodeName(home.path()));
        // Points the runtime folder inside the temporary home, so a result built from it would
        // fail the comparison rather than land in the real one.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("run"))));
        if (stateHome.isEmpty())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", stateHome.startsWith('/') ? QFile::encodeName(home.path()) + stateHome : stateHome);
        const QString dir = Paths::recordingsDir();
        QCOMPARE(dir, home.path() + expected);
        QCOMPARE(QFileInfo(dir).permissions(), privateDir());
    }

    // Emptying removes what is inside, and only that: a link to a folder
    // outside is removed without touching its target.
    void emptyRecordingsDirKeepsOutsideFiles()
    {
        QTemporaryDir outside;
        const QString dir = Paths::recordingsDir();

        QFile outsideFile(outside.filePath(QStringLiteral("keep.txt")));
        QVERIFY(outsideFile.open(QIODevice::WriteOnly));
        outsideFile.close();
        QFile recording(dir + QStringLiteral("/tarnel_1.wav"));
        QVERIFY(recording.open(QIODevice::WriteOnly));
        recording.close();
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/nested/deeper")));
        // The link points at outside; if emptying followed it, keep.txt would be gone.
        QVERIFY(QFile::link(outside.path(), dir + QStringLiteral("/link")));

        Paths::emptyRecordingsDir();

        QVERIFY(QFileInfo(dir).isDir());
        // Hidden and system entries count too, so nothing of any kind may be left, while the
        // folder itself stays.
        QVERIFY(QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        QVERIFY(QFile::exists(outside.filePath(QStringLiteral("keep.txt"))));
    }
};

TARNEL_TEST(TstPaths)
#include "tst_paths.moc"
