/*
 * Exercises DatabaseManager's memory store against a fresh database in a temporary folder, with
 * time supplied by a TestClock whose now each test moves by hand. Each test saves memories through
 * saveMemory, then reads them back through activeMemories, searchMemories or memories (by
 * category). Some tests also check the raw rows with rawColumn or a direct SQLite connection. init
 * rebuilds the folder, clock and store before every test function and data row, so no row sees
 * another's saves, and cleanup drops the store before the next rebuild.
 */
#include "core/DatabaseError.h"
#include "core/DatabaseManager.h"
#include "MemoryStoreSupport.h"
#include "TestRegistry.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>


namespace {

// Lists only the content of each memory in the store's order, so a whole result can be compared
// with one QStringList; the three overloads cover the three result types.
QStringList contents(const QList<DatabaseManager::ActiveMemory> &list)
{
    QStringList out;
    for (const auto &m : list)
        out << m.content;
    return out;
}

QStringList contents(const QList<DatabaseManager::FoundMemory> &list)
{
    QStringList out;
    for (const auto &m : list)
        out << m.content;
    return out;
}

QStringList contents(const QList<DatabaseManager::CategoryMemory> &list)
{
    QStringList out;
    for (const auto &m : list)
        out << m.content;
    return out;
}

} // namespace

class TstMemories : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Reset in init to a default TestClock, so a time computed from TestClock().now in a _data
    // function equals m_clock.now when the row runs.
    TestClock m_clock;
    std::unique_ptr<DatabaseManager> m_store;

    QString folder() const { return m_dir.filePath(QStringLiteral("Tarnel")); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Removing the folder makes every test start without a database file left by the one
        // before.
        QDir(folder()).removeRecursively();
        m_clock = TestClock();
        m_store = std::make_unique<DatabaseManager>(folder(), m_clock.function());
        QVERIFY(m_store->isOpen());
    }

    // Destroying the store here closes its database before the next init deletes the folder.
    void cleanup() { m_store.reset(); }

    // A second save of the same content only moves it to the head of the
    // lists; what the first save stored stays. Case makes another memory.
    void savingSameContentKeepsOneRow()
    {
        const QDateTime first = m_clock.now;
        // Any time zone in, UTC text out.
        m_clock.now = first.toOffsetFromUtc(2 * 3600);
        // Kept by the later duplicate: category "preference" and this expiry stay, although the
        // third save passes "habit" and no expiry.
        m_store->saveMemory(QStringLiteral("likes tea"), QStringLiteral("preference"), first.addDays(1));
        m_clock.advance(1000);
        m_store->saveMemory(QStringLiteral("lives in Lyon"), QStringLiteral("fact"));
        m_clock.advance(1000);
        // Same text as the first save, two advance(1000) steps later, so only updatedAt changes,
        // to createdAt plus 2 seconds, as the expected row shows.
        m_store->saveMemory(QStringLiteral("likes tea"), QStringLiteral("habit"));
        m_clock.advance(1000);
        // Differs only in case, so it becomes a third row rather than touching "likes tea".
        m_store->saveMemory(QStringLiteral("Likes tea"), QStringLiteral("habit"));

        const QString path = m_store->databasePath();
        QCOMPARE(rawColumn(path, "SELECT category || '|' || expiresAt || '|' || createdAt || '|' || updatedAt"
                                 " FROM memories WHERE content = 'likes tea'"),
                 QStringList{QStringLiteral("preference|2025-03-02 14:05:09.250|2025-03-01 14:05:09.250|2025-03-01 14:05:11.250")});
        // Newest update first: "Likes tea" at +3 s, "likes tea" moved to +2 s by its duplicate,
        // "lives in Lyon" at +1 s.
        QCOMPARE(contents(m_store->activeMemories(20)),
                 (QStringList{QStringLiteral("Likes tea"), QStringLiteral("likes tea"), QStringLiteral("lives in Lyon")}));
        QCOMPARE(contents(m_store->activeMemories(1)), QStringList{QStringLiteral("Likes tea")});
        QCOMPARE(m_store->activeMemories(0).size(), 0);

        const auto preference = m_store->memories(QStringLiteral("preference"), 10);
        QCOMPARE(preference.size(), 1);
        // QDateTime equality compares instants, so this passes whatever the time spec; the next
        // line checks that the value reads back as UTC.
        QCOMPARE(preference.first().createdAt, first);
        QCOMPARE(preference.first().createdAt.timeSpec(), Qt::UTC);

        const QRegularExpression upperUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        // Three rows, not four, confirms that the duplicate save added none; each row must have an
        // upper-case UUID id and the defaults source "agent" and isPinned 0.
        const QStringList rows = rawColumn(path, "SELECT id || '|' || source || '|' || isPinned FROM memories");
        QCOMPARE(rows.size(), 3);
        for (const QString &row : rows) {
            const QStringList fields = row.split(QLatin1Char('|'));
            QVERIFY2(upperUuid.match(fields[0]).hasMatch(), qPrintable(fields[0]));
            QCOMPARE(fields.mid(1), (QStringList{QStringLiteral("agent"), QStringLiteral("0")}));
        }
    }

    void expiry_data()
    {
        QTest::addColumn<QDateTime>("expiresAt");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("purged");
        // Matches m_clock.now in expiry because init resets m_clock to a default TestClock.
        const QDateTime now = TestClock().now;
        QTest::newRow("never expires") << QDateTime() << true << false;
        QTest::newRow("expires 1 ms from now") << now.addMSecs(1) << true << false;
        // Expiring exactly now already hides the memory from the active list, yet the purge keeps
        // it; only a time strictly before now is purged.
        QTest::newRow("expires now") << now << false << false;
        QTest::newRow("expired 1 ms ago") << now.addMSecs(-1) << false << true;
    }

    // Expired memories leave the active list at once, but search and the
    // category list show them until a purge deletes them.
    void expiry()
    {
        QFETCH(QDateTime, expiresAt);
        QFETCH(bool, active);
        QFETCH(bool, purged);
        m_store->saveMemory(QStringLiteral("trip to Oslo"), QStringLiteral("context"), expiresAt);

        QCOMPARE(m_store->activeMemories(20).size(), active ? 1 : 0);
        QCOMPARE(m_store->searchMemories(QStringLiteral("Oslo"), 10).size(), 1);
        QCOMPARE(m_store->memories(QStringLiteral("context"), 10).size(), 1);

        // Rows that never expire, or that expire at or after now, survive the purge.
        m_store->purgeExpiredMemories();
        QCOMPARE(m_store->memories(QStringLiteral("context"), 10).size(), purged ? 0 : 1);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("found");
        const QStringList all{QStringLiteral("likes tea"), QStringLiteral("Likes tea"), QStringLiteral("under_score"),
                              QStringLiteral("100% sure"), QStringLiteral("É majuscule"), QStringLiteral("xABCy")};
        QTest::newRow("ASCII letters ignore case") << QStringLiteral("abc") << 10 << QStringList{QStringLiteral("xABCy")};
        QTest::newRow("other letters keep case") << QStringLiteral("é") << 10 << QStringList();
        QTest::newRow("case-only twins both found") << QStringLiteral("LIKES") << 10
                                                   << QStringList{QStringLiteral("likes tea"), QStringLiteral("Likes tea")};
        QTest::newRow("empty query finds all") << QString() << 10 << all;
        QTest::newRow("lone percent finds all") << QStringLiteral("%") << 10 << all;
        // Query characters are not escaped: '%' matches any run, as "x%y" matches "xABCy" here,
        // and '_' matches a single character.
        QTest::newRow("percent in query is a wildcard") << QStringLiteral("x%y") << 10 << QStringList{QStringLiteral("xABCy")};
        // "0_ s" matches "100% sure" through "0", then '_' taking the '%', then " s".
        QTest::newRow("underscore matches one character") << QStringLiteral("0_ s") << 10 << QStringList{QStringLiteral("100% sure")};
        QTest::newRow("spaces are not trimmed") << QStringLiteral(" tea ") << 10 << QStringList();
        // With limit 2, only the last two saved, "likes tea" and "Likes tea", are returned.
        QTest::newRow("limit keeps the newest") << QString() << 2 << all.mid(0, 2);
        QTest::newRow("limit 0") << QString() << 0 << QStringList();
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(int, limit);
        QFETCH(QStringList, found);
        for (const QString &text : {QStringLiteral("xABCy"), QStringLiteral("É majuscule"), QStringLiteral("100% sure"),
                                   QStringLiteral("under_score"), QStringLiteral("Likes tea"), QStringLiteral("likes tea")}) {
            // Expired memories are searched too.
            m_store->saveMemory(text, QStringLiteral("c:") + text, m_clock.now.addMSecs(-1));
            // Each save is one second after the previous, so the store can order them by time.
            m_clock.advance(1000);
        }
        const auto results = m_store->searchMemories(query, limit);
        QCOMPARE(contents(results), found);
        // Each category is "c:" plus its content, so this checks that every result carries its own
        // row's category.
        for (const auto &result : results)
            QCOMPARE(result.category, QStringLiteral("c:") + result.content);
    }

    void byCategory_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("exact match, newest first") << QStringLiteral("work") << 10
                                                  << QStringList{QStringLiteral("four"), QStringLiteral("one")};
        QTest::newRow("case counts") << QStringLiteral("Work") << 10 << QStringList{QStringLiteral("two")};
        QTest::newRow("spaces count") << QStringLiteral("work ") << 10 << QStringList{QStringLiteral("three")};
        QTest::newRow("limit") << QStringLiteral("work") << 1 << QStringList{QStringLiteral("four")};
        QTest::newRow("limit 0") << QStringLiteral("work") << 0 << QStringList();
    }

    void byCategory()
    {
        QFETCH(QString, category);
        QFETCH(int, limit);
        QFETCH(QStringList, found);
        const QList<std::pair<QString, QString>> saves{{QStringLiteral("one"), QStringLiteral("work")},
                                                       {QStringLiteral("two"), QStringLiteral("Work")},
                                                       {QStringLiteral("three"), QStringLiteral("work ")},
                                                       {QStringLiteral("four"), QStringLiteral("work")}};
        const QDateTime start = m_clock.now;
        for (const auto &[content, cat] : saves) {
            // Saved already expired, showing that the category list still includes expired
            // memories.
            m_store->saveMemory(content, cat, m_clock.now.addMSecs(-1));
            m_clock.advance(1000);
        }
        // Only the exact string matches: "Work" and "work " are other categories, so "work" finds
        // "four" and "one", newest first.
        const auto results = m_store->memories(category, limit);
        QCOMPARE(contents(results), found);
        for (const auto &result : results)
            QCOMPARE(result.createdAt, start.addMSecs(1000 * (QStringList{"one", "two", "three", "four"}.indexOf(result.content))));
    }

    // A value only outside editing can produce must not be read as a date.
    void unreadableDateThrows()
    {
        m_store->saveMemory(QStringLiteral("fact"), QStringLiteral("work"));
        {
            // A second connection outside the store writes text the store cannot parse as a date;
            // the inner scope closes it before the store reads again.
            SQLite::Database db(QFile::encodeName(m_store->databasePath()).toStdString(), SQLite::OPEN_READWRITE);
            db.exec("UPDATE memories SET createdAt = 'yesterday'");
        }
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_store->activeMemories(20));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_store->memories(QStringLiteral("work"), 10));
        // searchMemories is expected to still return the row rather than throw.
        QCOMPARE(m_store->searchMemories(QStringLiteral("fact"), 10).size(), 1);
    }
};

TARNEL_TEST(TstMemories)
#include "tst_memories.moc"
