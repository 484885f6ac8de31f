/*
 * Tests UserDefaults, a key-value store kept in a JSON file. It covers typed reads of absent and
 * present keys, values read back by a new instance over the same file, change and write-error
 * signals, setting aside a damaged file, owner-only permissions, whole-file replacement by rename,
 * reporting failed writes, reading from a folder the user cannot write, and use from several
 * threads. The config file sits in a subfolder of a temporary folder, and init deletes that
 * subfolder, so every test starts with neither file nor folder. Tests that check disk contents
 * call sync() first or destroy the writer before reading.
 */
#include "AsNobody.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Creates any missing parent folders first. A failed check marks the test failed but returns only
// from this helper, so the caller keeps running.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstUserDefaults : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // The file sits one folder down, so the tests can check that the folder is created and that
    // its permissions are set.
    QString path() const { return m_dir.filePath(QStringLiteral("Tarnel/Tarnel.conf")); }

    QStringList setAsideFiles() const
    {
        // Damaged files are set aside next to the config file under its name plus a suffix, which
        // this wildcard matches.
        return QDir(QFileInfo(path()).absolutePath()).entryList({QStringLiteral("Tarnel.conf.unreadable-*")});
    }

private slots:
    void init()
    {
        // Deletes only the subfolder; the temporary folder itself stays for the next test.
        QDir(QFileInfo(path()).absolutePath()).removeRecursively();
    }

    // Every typed read of a missing key falls back to a neutral value: false, 0, 0.0, or an empty
    // optional for text and bytes.
    void absentKeyReadsAsNothing()
    {
        UserDefaults defaults(path());
        const QString key = QStringLiteral("never_written");
        QVERIFY(!defaults.contains(key));
        QVERIFY(!defaults.value(key).isValid());
        QVERIFY(!defaults.stringValue(key).has_value());
        QCOMPARE(defaults.boolValue(key), false);
        QCOMPARE(defaults.integerValue(key), 0);
        QCOMPARE(defaults.doubleValue(key), 0.0);
        QVERIFY(!defaults.data(key).has_value());
    }

    // stored is written by one instance and read by another. isString says whether stringValue
    // returns text, asBool and asInteger give the converted reads, and isData says whether data
    // returns bytes.
    void typedReads_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("isString");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<qint64>("asInteger");
        QTest::addColumn<bool>("isData");

        QTest::newRow("text") << QVariant(QStringLiteral("fr")) << true << false << qint64(0) << false;
        QTest::newRow("empty text") << QVariant(QString()) << true << false << qint64(0) << false;
        // Text that holds a number converts to 42 while still reading as text.
        QTest::newRow("numeric text") << QVariant(QStringLiteral("42")) << true << false << qint64(42) << false;
        // The text "YES" reads as true.
        QTest::newRow("text yes") << QVariant(QStringLiteral("YES")) << true << true << qint64(0) << false;
        QTest::newRow("true") << QVariant(true) << false << true << qint64(1) << false;
        QTest::newRow("false") << QVariant(false) << false << false << qint64(0) << false;
        QTest::newRow("integer") << QVariant(7) << false << true << qint64(7) << false;
        QTest::newRow("zero") << QVariant(0) << false << false << qint64(0) << false;
        // The double 2.75 reads as the integer 2, dropped toward zero.
        QTest::newRow("double") << QVariant(2.75) << false << true << qint64(2) << false;
        // Bytes including zero and 0xff must come back exactly, and only a byte value reads
        // through data().
        QTest::newRow("data") << QVariant(QByteArray("\x00\x01\xff", 3)) << false << false << qint64(0) << true;
    }

    // Values keep their type after a restart: the file is read back by a new store.
    void typedReads()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, isString);
        QFETCH(bool, asBool);
        QFETCH(qint64, asInteger);
        QFETCH(bool, isData);

        const QString key = QStringLiteral("some_key");
        {
            // The writer is destroyed before the second instance opens the file, so the checks see
            // only what reached disk.
            UserDefaults writer(path());
            writer.setValue(key, stored);
        }
        UserDefaults defaults(path());
        QVERIFY(defaults.contains(key));
        QCOMPARE(defaults.stringValue(key).has_value(), isString);
        if (isString)
            QCOMPARE(*defaults.stringValue(key), stored.toString());
        QCOMPARE(defaults.boolValue(key), asBool);
        QCOMPARE(defaults.integerValue(key), asInteger);
        QCOMPARE(defaults.data(key).has_value(), isData);
        if (isData)
            QCOMPARE(*defaults.data(key), stored.toByteArray());
    }

    void structuredValuesSurviveRestart()
    {
        // A nested map and list, with a non-ASCII string, must keep their shape and types across a
        // restart.
        const QVariantMap map{{QStringLiteral("carbonKeyCode"), 49}, {QStringLiteral("name"), QStringLiteral("é")}};
        const QVariantList list{QStringLiteral("a"), 2, true};
        {
            UserDefaults writer(path());
            writer.setValue(QStringLiteral("map"), map);
            writer.setValue(QStringLiteral("list"), list);
        }
        UserDefaults defaults(path());
        QCOMPARE(defaults.value(QStringLiteral("map")).toMap(), map);
        QCOMPARE(defaults.value(QStringLiteral("list")).toList(), list);
    }

    void removeAndChangeSignal()
    {
        UserDefaults defaults(path());
        QSignalSpy spy(&defaults, &UserDefaults::valueChanged);
        // Trace: setting fab_hidden emits once, the first remove emits once, and the second remove
        // finds nothing. Setting fab_size to an invalid value means removal of a key that was
        // never set, so nothing is emitted, for a total of two.
        defaults.setValue(QStringLiteral("fab_hidden"), true);
        defaults.remove(QStringLiteral("fab_hidden"));
        defaults.remove(QStringLiteral("fab_hidden")); // absent: no signal
        defaults.setValue(QStringLiteral("fab_size"), QVariant()); // invalid value removes
        QVERIFY(!defaults.contains(QStringLiteral("fab_hidden")));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("fab_hidden"));
    }

    // A damaged file is kept aside, byte for byte, before anything is
    // written, and the store starts from nothing.
    void unreadableFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Four kinds of damage: another file format, truncated JSON, valid JSON that is not an
        // object, and binary bytes.
        QTest::newRow("another format") << QByteArray("[General]\nnot=json\n");
        QTest::newRow("cut in half") << QByteArray("{\n    \"app_language\": \"en\",\n    \"paste_mode_di");
        QTest::newRow("a JSON list") << QByteArray("[\"app_language\", \"en\"]");
        QTest::newRow("binary") << QByteArray("\x00\xff\x10{", 4);
    }

    void unreadableFileIsSetAside()
    {
        QFETCH(QByteArray, content);
        writeFile(path(), content);

        UserDefaults defaults(path());
        QVERIFY(!defaults.contains(QStringLiteral("app_language")));
        defaults.setValue(QStringLiteral("fab_hidden"), true);
        // The damaged file must already be set aside by the time this first write lands.
        QVERIFY(defaults.sync());

        const QStringList aside = setAsideFiles();
        QCOMPARE(aside.size(), 1);
        // The set-aside copy holds exactly the original bytes.
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("Tarnel/") + aside.first())), content);
        QCOMPARE(defaults.setAsidePath(), m_dir.filePath(QStringLiteral("Tarnel/") + aside.first()));
        // 0x0077 covers every group and other permission bit, so the copy must be readable by its
        // owner only.
        QCOMPARE(QFileInfo(defaults.setAsidePath()).permissions() & 0x0077, QFileDevice::Permissions());
        // A fresh instance reads the new file, and the value written after setting aside is there.
        QVERIFY(UserDefaults(path()).boolValue(QStringLiteral("fab_hidden")));
        // The rewritten file is valid, so the fresh instances set nothing aside and report no
        // path, and the count stays at one.
        QVERIFY(UserDefaults(path()).setAsidePath().isEmpty());
        QCOMPARE(setAsideFiles().size(), 1);
    }

    // The file holds credentials: owner-only, also when an older version
    // left it readable by others, and still after each write.
    void fileAndFolderAreOwnerOnly()
    {
        const QString folder = QFileInfo(path()).absolutePath();
        writeFile(path(), "{\"app_language\": \"fr\"}");
        // Opens the folder and file to group and others, so the test shows the constructor alone
        // tightens both before any write.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));
        QVERIFY(QFile::setPermissions(path(), QFileDevice::Permissions(0x6644)));

        UserDefaults defaults(path());
        QCOMPARE(defaults.stringValue(QStringLiteral("app_language")), std::optional<QString>(QStringLiteral("fr")));
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(path()).permissions() & 0x0077, QFileDevice::Permissions());
        defaults.setValue(QStringLiteral("fab_hidden"), true);
        QVERIFY(defaults.sync());
        // A rewrite must not bring group or other bits back.
        QCOMPARE(QFileInfo(path()).permissions() & 0x0077, QFileDevice::Permissions());
    }

    // A write replaces the file through a rename: a second name for the old
    // file keeps the old bytes, and no temporary file is left behind.
    void writesReplaceTheWholeFile()
    {
        UserDefaults defaults(path());
        defaults.setValue(QStringLiteral("app_language"), QStringLiteral("fr"));
        QVERIFY(defaults.sync());
        const QByteArray before = readFile(path());
        const QString otherName = m_dir.filePath(QStringLiteral("old-link"));
        QFile::remove(otherName);
        // Adds a hard link through POSIX link() to the current file. A write in place would change
        // the bytes seen through the link, while a rename leaves the link on the old bytes.
        QVERIFY(::link(QFile::encodeName(path()).constData(), QFile::encodeName(otherName).constData()) == 0);

        defaults.setValue(QStringLiteral("app_language"), QStringLiteral("en"));
        QVERIFY(defaults.sync());
        QCOMPARE(readFile(otherName), before);
        // Hidden is included so that a leftover dot-named temporary file would also show up.
        QCOMPARE(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Tarnel.conf")});
    }

    // A folder that cannot be made (its parent is a file) takes no write:
    // every sync says so, the pages get a reason naming the folder, and the
    // values stay readable until a write succeeds again.
    void failedWritesAreReported()
    {
        const QString parent = m_dir.filePath(QStringLiteral("blocked"));
        // A plain file takes the place of the folder, so creating the subfolder must fail.
        writeFile(parent, "a file where the folder should be");
        const QString file = parent + QStringLiteral("/Tarnel/Tarnel.conf");
        UserDefaults defaults(file);
        QSignalSpy changed(&defaults, &UserDefaults::writeErrorChanged);

        defaults.setValue(QStringLiteral("fab_hidden"), true);
        // Two failing syncs produce a single writeErrorChanged, because the signal follows the
        // change of error state, not each failure.
        QVERIFY(!defaults.sync());
        QVERIFY(!defaults.sync());
        QCOMPARE(changed.count(), 1);
        QVERIFY(defaults.lastWriteFailed());
        QVERIFY2(defaults.writeError().contains(parent + QStringLiteral("/Tarnel")), qPrintable(defaults.writeError()));
        // A failed write keeps the value in memory.
        QVERIFY(defaults.boolValue(QStringLiteral("fab_hidden")));

        // Puts the folder back so the next write can succeed.
        QVERIFY(QFile::remove(parent));
        QVERIFY(QDir().mkpath(parent + QStringLiteral("/Tarnel")));
        // Written from the event loop, as every change is.
        defaults.setValue(QStringLiteral("app_language"), QStringLiteral("en"));
        // QTRY_VERIFY runs the event loop until the check passes or it times out, which lets the
        // delayed write happen.
        QTRY_VERIFY(!defaults.lastWriteFailed());
        QCOMPARE(changed.count(), 2);
        QVERIFY(defaults.writeError().isEmpty());
        // The successful write also carries the value set during the failure.
        QVERIFY(UserDefaults(file).boolValue(QStringLiteral("fab_hidden")));
    }

    // A folder of another owner that this user may only read: the settings
    // are read, and a change is reported as not kept instead of lost later.
    void readOnlyFolderIsReadAndReported()
    {
        // The child builds its file path from HOME in the same way the parent builds childFile
        // from childHome.
        const QString home = qEnvironmentVariable("HOME");
        const QString file = home + QStringLiteral("/.qttest/config/Tarnel/Tarnel.conf");
        // When AsNobody::isChild() is true, this same test function is running in the process
        // started by AsNobody::run below, and it checks the reading side.
        if (AsNobody::isChild()) {
            UserDefaults defaults(file);
            QCOMPARE(defaults.stringValue(QStringLiteral("app_language")), std::optional<QString>(QStringLiteral("fr")));
            defaults.setValue(QStringLiteral("app_language"), QStringLiteral("en"));
            QVERIFY(!defaults.sync());
            QVERIFY(!defaults.writeError().isEmpty());
            // The refused change leaves the file exactly as the parent wrote it.
            QCOMPARE(readFile(file), QByteArray("{\"app_language\": \"fr\"}"));
            return;
        }
        if (!AsNobody::available())
            QSKIP("Needs root, a \"nobody\" account and an executable others can run, to make a folder that belongs to another user");
        QTemporaryDir fixture;
        QVERIFY(AsNobody::letIn(fixture.path()));
        const QString childHome = fixture.filePath(QStringLiteral("home"));
        const QString childFile = childHome + QStringLiteral("/.qttest/config/Tarnel/Tarnel.conf");
        writeFile(childFile, "{\"app_language\": \"fr\"}");
        // The folder and file are opened to others so that another account can read them but not
        // write them.
        QVERIFY(QFile::setPermissions(QFileInfo(childFile).absolutePath(), QFileDevice::Permissions(0x7755)));
        QVERIFY(QFile::setPermissions(childFile, QFileDevice::Permissions(0x6644)));
        QVERIFY(AsNobody::giveAway(childHome));
        QByteArray output;
        // Reruns this test function as the child; the captured output is printed if it fails.
        QVERIFY2(AsNobody::run("TstUserDefaults", "readOnlyFolderIsReadAndReported", childHome, &output),
                 output.constData());
    }

    // Four threads each set their own key 200 times and read the next thread's key in between, all
    // on one store. Every thread is waited for before the checks, and before the store captured by
    // reference goes out of scope.
    void concurrentWritersAndReaders()
    {
        UserDefaults defaults(path());
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back(QThread::create([&defaults, t] {
                for (int i = 0; i < 200; ++i) {
                    defaults.setValue(QStringLiteral("key_%1").arg(t), i);
                    (void)defaults.integerValue(QStringLiteral("key_%1").arg((t + 1) % 4));
                }
            }));
            threads.back()->start();
        }
        for (auto &thread : threads)
            QVERIFY(thread->wait());
        for (int t = 0; t < 4; ++t)
            QCOMPARE(defaults.integerValue(QStringLiteral("key_%1").arg(t)), 199);
    }
};

TARNEL_TEST(TstUserDefaults)
#include "tst_userdefaults.moc"
