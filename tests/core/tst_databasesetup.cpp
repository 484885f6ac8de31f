/*
 * Checks how DatabaseManager opens its SQLite store in a folder: owner-only permissions,
 * write-ahead logging, migrations applied once, a damaged file renamed aside with a notice through
 * AppNotifications, other failures leaving the files alone while every operation throws NotOpen,
 * and saves from many threads. Each test starts with the data folder removed under one shared
 * temporary dir, and a TestClock fixes the time that goes into the aside file's name. Database
 * contents are read through a separate read-only connection via rawColumn.
 */
#include "core/AppNotifications.h"
#include "core/DatabaseError.h"
#include "core/DatabaseManager.h"
#include "MemoryStoreSupport.h"
#include "core/Paths.h"
#include "TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// The migration identifiers in name order, which is how the schema_migrations queries sort them.
const QStringList kMigrations{QStringLiteral("v1_createTranscriptionRecords"), QStringLiteral("v2_createMemories")};
// The expected aside name: the database file name, then the test clock's start time to the
// millisecond, with hyphens where the time would have colons.
const QString kAsideName = QStringLiteral("history.sqlite.damaged-2025-03-01T14-05-09.250Z");

QStringList entries(const QString &folder)
{
    // Hidden and system entries are listed as well, and sorted by name, so two listings of an
    // unchanged folder compare equal.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every operation of a closed store must throw "not open".
void verifyEveryOperationThrowsNotOpen(DatabaseManager &store)
{
    // Each operation must throw DatabaseError of kind NotOpen; an operation that returns normally
    // fails the test.
    const QList<std::function<void()>> operations{
        [&] { store.saveMemory(QStringLiteral("a"), QStringLiteral("b")); },
        [&] { store.activeMemories(20); },
        [&] { store.searchMemories(QStringLiteral("a"), 10); },
        [&] { store.memories(QStringLiteral("b"), 10); },
        [&] { store.purgeExpiredMemories(); },
    };
    for (const auto &operation : operations) {
        try {
            operation();
            QFAIL("a closed store ran an operation");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.kind(), DatabaseError::Kind::NotOpen);
        }
    }
}

} // namespace

class TstDatabaseSetup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Every store here except the concurrent one reads its time from this clock.
    TestClock m_clock;

    QString folder() const { return m_dir.filePath(QStringLiteral("data/Tarnel")); }
    QString databasePath() const { return folder() + QStringLiteral("/history.sqlite"); }

    // The store lives only inside this function, so it is closed before the caller reads or spoils
    // its file.
    void makeStoreWithOneMemory()
    {
        DatabaseManager store(folder(), m_clock.function());
        QVERIFY(store.isOpen());
        store.saveMemory(QStringLiteral("keep me"), QStringLiteral("fact"));
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Removing the data folder makes every test a first open; the temporary dir itself is
        // kept.
        QDir(m_dir.filePath(QStringLiteral("data"))).removeRecursively();
    }

    // The first open makes a private folder and file and applies both
    // migrations; the next open finds them applied and keeps the data.
    void migrationsAppliedOnceAcrossOpens()
    {
        {
            DatabaseManager store(folder(), m_clock.function());
            QVERIFY(store.isOpen());
            QCOMPARE(store.databasePath(), databasePath());
            // The folder must be owner-only read, write and search, and each of the three files
            // owner-only read and write.
            QCOMPARE(QFileInfo(folder()).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                            | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
            for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                QVERIFY2(QFileInfo::exists(databasePath() + suffix), qPrintable(suffix));
                QCOMPARE(QFileInfo(databasePath() + suffix).permissions(),
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
            }
            // The wal journal mode is why the -wal and -shm files checked above exist.
            QCOMPARE(rawColumn(databasePath(), "PRAGMA journal_mode"), QStringList{QStringLiteral("wal")});
            QCOMPARE(rawColumn(databasePath(), "SELECT identifier FROM schema_migrations ORDER BY identifier"), kMigrations);
            // The query needs both tables and must count zero rows in them.
            QCOMPARE(rawColumn(databasePath(), "SELECT (SELECT count(*) FROM memories) + (SELECT count(*) FROM transcription_records)"),
                     QStringList{QStringLiteral("0")});
            store.saveMemory(QStringLiteral("keep me"), QStringLiteral("fact"));
        }
        // The first store is destroyed here; on reopening, the migrations must not run again and
        // the saved memory must still be there.
        DatabaseManager reopened(folder(), m_clock.function());
        QVERIFY(reopened.isOpen());
        QCOMPARE(rawColumn(databasePath(), "SELECT identifier FROM schema_migrations ORDER BY identifier"), kMigrations);
        QCOMPARE(reopened.activeMemories(20).size(), 1);
    }

    void damagedFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("header");
        // An empty header marks the row that writes 8192 'x' bytes, a file that is not a database
        // at all.
        QTest::newRow("garbage bytes") << QByteArray();
        QTest::newRow("damaged schema page") << QByteArray("SQLite format 3");
    }

    // A file SQLite cannot read as a database is renamed with the time and a
    // fresh store takes its place.
    void damagedFileIsSetAside()
    {
        QFETCH(QByteArray, header);
        QByteArray damaged;
        if (header.isEmpty()) {
            QVERIFY(QDir().mkpath(folder()));
            // The garbage row has no store of its own, so only the folder is created before the
            // file is written.
            damaged = QByteArray(8192, 'x');
        } else {
            makeStoreWithOneMemory();
            damaged = fileBytes(databasePath());
            QVERIFY(damaged.startsWith(header));
            // Keep the file header, spoil the schema's page after it.
            damaged.replace(100, 900, QByteArray(900, '\xff'));
        }
        // The damaged bytes replace the database file before a store with a notifier opens it.
        QVERIFY(writeFile(databasePath(), damaged));

        AppNotifications hub;
        QSignalSpy told(&hub, &AppNotifications::memoriesSetAside);
        DatabaseManager store(folder(), m_clock.function(), &hub);

        QVERIFY(store.isOpen());
        QCOMPARE(store.activeMemories(20).size(), 0);
        QCOMPARE(rawColumn(databasePath(), "SELECT identifier FROM schema_migrations ORDER BY identifier"), kMigrations);
        // The aside file holds the damaged bytes unchanged.
        QCOMPARE(fileBytes(folder() + QLatin1Char('/') + kAsideName), damaged);
        // The user is told once where the memories went.
        QTRY_COMPARE(told.count(), 1);
        // The signal carries the aside path, and the store reports the same path.
        QCOMPARE(told.first().first().toString(), folder() + QLatin1Char('/') + kAsideName);
        QCOMPARE(store.setAsidePath(), folder() + QLatin1Char('/') + kAsideName);
    }

    void otherFailureLeavesFilesUntouched_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("locked by another connection") << true;
        QTest::newRow("unreadable file") << false;
    }

    // A failure that is not a damaged file keeps every file as it was and the
    // store closed; once the cause is gone the memories are all there.
    void otherFailureLeavesFilesUntouched()
    {
        QFETCH(bool, locked);
        // Root can still read a file with no mode bits, so this row could not fail to open.
        if (!locked && geteuid() == 0)
            QSKIP("root reads a file whatever its mode");
        makeStoreWithOneMemory();

        std::unique_ptr<SQLite::Database> holder;
        if (locked) {
            // A second connection holds the file so that the store's open fails.
            holder = std::make_unique<SQLite::Database>(QFile::encodeName(databasePath()).toStdString(), SQLite::OPEN_READWRITE);
            // Out of log mode, an exclusive transaction shuts every other
            // connection out, readers included.
            holder->exec("PRAGMA journal_mode = DELETE");
            holder->exec("BEGIN EXCLUSIVE");
        } else {
            // All permissions are cleared, so the open fails while the bytes stay intact.
            QVERIFY(QFile::setPermissions(databasePath(), QFileDevice::Permissions()));
        }
        // The listing and the bytes are taken before the failing open so they can be compared
        // after it.
        const QStringList before = entries(folder());
        const QByteArray bytes = locked ? fileBytes(databasePath()) : QByteArray();

        AppNotifications hub;
        QSignalSpy told(&hub, &AppNotifications::memoriesSetAside);
        {
            DatabaseManager store(folder(), m_clock.function(), &hub);
            QVERIFY(!store.isOpen());
            QVERIFY(store.setAsidePath().isEmpty());
            verifyEveryOperationThrowsNotOpen(store);
        }
        QCOMPARE(entries(folder()), before);
        // Nothing was set aside: nothing to tell.
        QCoreApplication::processEvents();
        QCOMPARE(told.count(), 0);
        if (locked)
            QCOMPARE(fileBytes(databasePath()), bytes);

        // Releasing the lock and restoring owner read-write removes the cause of the failure; the
        // next open must find the one memory that was kept.
        holder.reset();
        QVERIFY(Paths::makePrivateFile(databasePath()));
        DatabaseManager store(folder(), m_clock.function());
        QVERIFY(store.isOpen());
        QCOMPARE(store.activeMemories(20).size(), 1);
    }

    void closedStoreTouchesNothing()
    {
        // A plain file where the parent folder belongs makes creating the folder fail before any
        // database is touched.
        const QString blocker = m_dir.filePath(QStringLiteral("data"));
        QVERIFY(writeFile(blocker, "a file where the folder would be"));
        DatabaseManager store(blocker + QStringLiteral("/Tarnel"), m_clock.function());
        QVERIFY(!store.isOpen());
        verifyEveryOperationThrowsNotOpen(store);
        // The blocking file must be left exactly as written.
        QCOMPARE(fileBytes(blocker), QByteArray("a file where the folder would be"));
        QFile::remove(blocker);
    }

    // Many threads saving, reading and searching at once: every call
    // succeeds and one content never makes two rows.
    void concurrentSavesOfSameContentMakeOneRow()
    {
        DatabaseManager store(folder());
        QVERIFY(store.isOpen());
        constexpr int kThreads = 8;
        // The latch holds every thread until all eight have arrived, so their calls overlap.
        std::latch start(kThreads);
        std::mutex errorsMutex;
        QStringList errors;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                try {
                    for (int i = 0; i < 25; ++i) {
                        store.saveMemory(QStringLiteral("same text"), QStringLiteral("fact"));
                        // Each thread also saves a text of its own, giving eight distinct rows
                        // besides the shared one.
                        store.saveMemory(QStringLiteral("thread %1").arg(t), QStringLiteral("fact"));
                        store.activeMemories(50);
                        store.searchMemories(QStringLiteral("same"), 5);
                    }
                } catch (const DatabaseError &e) {
                    // Errors are collected under a mutex and compared on the main thread after the
                    // join.
                    std::lock_guard lock(errorsMutex);
                    errors << e.description();
                }
            });
        }
        for (auto &thread : threads)
            thread.join();
        QCOMPARE(errors, QStringList());
        // Two hundred saves of the same content must leave a single row.
        QCOMPARE(rawColumn(databasePath(), "SELECT count(*) FROM memories WHERE content = 'same text'"),
                 QStringList{QStringLiteral("1")});
        // Eight thread texts plus the shared one make nine, and the limit of 50 is large enough to
        // see them all.
        QCOMPARE(store.activeMemories(50).size(), kThreads + 1);
    }
};

TARNEL_TEST(TstDatabaseSetup)
#include "tst_databasesetup.moc"
