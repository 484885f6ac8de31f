// Times the memory store's reads over 100,000 memories. Qt Test prints one
// "RESULT" line per case (milliseconds per call), comparable run to run;
// pass -iterations N or -median N for steadier figures.

#include "core/DatabaseManager.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <memory>

namespace {

constexpr int kMemoryCount = 100000;
const QDateTime kNow(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);

std::string text(const QString &s)
{
    return s.toStdString();
}

} // namespace

class BenchMemories : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_store;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString folder = m_dir.filePath(QStringLiteral("Tarnel"));
        m_store = std::make_unique<DatabaseManager>(folder, [] { return kNow; });
        QVERIFY(m_store->isOpen());

        // Filled in one transaction beside the store: saving one by one would
        // scan the table for each content and take minutes.
        SQLite::Database db(QFile::encodeName(m_store->databasePath()).toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db,
                                 "INSERT INTO memories (id, content, category, source, isPinned, expiresAt, createdAt, updatedAt)"
                                 " VALUES (?, ?, ?, 'agent', 0, ?, ?, ?)");
        const QStringList categories{QStringLiteral("preference"), QStringLiteral("fact"), QStringLiteral("context"),
                                     QStringLiteral("person"), QStringLiteral("project"), QStringLiteral("habit")};
        for (int i = 0; i < kMemoryCount; ++i) {
            const QDateTime saved = kNow.addSecs(-300LL * (kMemoryCount - i));
            insert.bind(1, text(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
            insert.bind(2, text(QStringLiteral("Memory %1: the user talked about topic %2 and place %3")
                                    .arg(i)
                                    .arg(i % 97)
                                    .arg(i % 1009)));
            insert.bind(3, text(categories.at(i % categories.size())));
            // A quarter expired, a quarter expiring later, half never.
            if (i % 4 == 0)
                insert.bind(4, text(DatabaseManager::dateText(kNow.addDays(-1))));
            else if (i % 4 == 1)
                insert.bind(4, text(DatabaseManager::dateText(kNow.addDays(30))));
            else
                insert.bind(4);
            insert.bind(5, text(DatabaseManager::dateText(saved)));
            insert.bind(6, text(DatabaseManager::dateText(saved)));
            insert.exec();
            insert.reset();
        }
        transaction.commit();
        qInfo("%d memories", kMemoryCount);
    }

    void searchMemories_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("frequent match") << QStringLiteral("TOPIC 7 ");
        QTest::newRow("rare match") << QStringLiteral("place 1008");
        QTest::newRow("no match") << QStringLiteral("nowhere");
    }

    void searchMemories()
    {
        QFETCH(QString, query);
        QBENCHMARK {
            m_store->searchMemories(query, 10);
        }
    }

    void activeMemories()
    {
        QBENCHMARK {
            m_store->activeMemories(20);
        }
    }

    void cleanupTestCase() { m_store.reset(); }
};

QTEST_GUILESS_MAIN(BenchMemories)
#include "bench_memories.moc"
