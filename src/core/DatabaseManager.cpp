#include "core/DatabaseManager.h"

#include "core/AppNotifications.h"

#include "core/DatabaseError.h"
#include "core/DatabasePool.h"
#include "core/Paths.h"
#include "platform/WorkersAtEnd.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include "core/CoreLog.h"
#include <QUuid>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <array>
#include <set>
#include <string>

namespace {

struct Migration
{
    const char *identifier;
    const char *statements;
};

// Applied in this order, each at most once per file, each in its own
// transaction together with the recording of its identifier.
constexpr std::array<Migration, 2> kMigrations{{
    {"v1_createTranscriptionRecords",
     "CREATE TABLE transcription_records ("
     " id INTEGER PRIMARY KEY AUTOINCREMENT,"
     " rawText TEXT NOT NULL,"
     " processedText TEXT,"
     " actionName TEXT,"
     " audioFilePath TEXT,"
     " duration DOUBLE NOT NULL DEFAULT 0,"
     " modelUsed TEXT NOT NULL DEFAULT '',"
     " language TEXT,"
     " isSaved BOOLEAN NOT NULL DEFAULT 0,"
     " createdAt DATETIME NOT NULL);"
     "CREATE INDEX idx_records_created_at ON transcription_records (createdAt);"},
    {"v2_createMemories",
     "CREATE TABLE memories ("
     " id TEXT PRIMARY KEY,"
     " content TEXT NOT NULL,"
     " category TEXT NOT NULL,"
     " source TEXT NOT NULL DEFAULT 'agent',"
     " isPinned BOOLEAN NOT NULL DEFAULT 0,"
     " expiresAt DATETIME,"
     " createdAt DATETIME NOT NULL,"
     " updatedAt DATETIME NOT NULL);"
     "CREATE INDEX idx_memories_category ON memories (category);"
     "CREATE INDEX idx_memories_updated ON memories (updatedAt);"},
}};

constexpr const char *kMigrationsTable = "schema_migrations";

const QStringList &databaseFileSuffixes()
{
    static const QStringList suffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
    return suffixes;
}

std::set<std::string> appliedMigrations(SQLite::Database &db)
{
    std::set<std::string> applied;
    if (!db.tableExists(kMigrationsTable))
        return applied;
    SQLite::Statement query(db, std::string("SELECT identifier FROM ") + kMigrationsTable);
    while (query.executeStep())
        applied.insert(query.getColumn(0).getString());
    return applied;
}

void migrate(DatabasePool &pool)
{
    std::set<std::string> applied;
    pool.read([&](SQLite::Database &db) { applied = appliedMigrations(db); });
    for (const Migration &migration : kMigrations) {
        if (applied.count(migration.identifier))
            continue;
        pool.write([&](SQLite::Database &db) {
            db.exec(std::string("CREATE TABLE IF NOT EXISTS ") + kMigrationsTable
                    + " (identifier TEXT NOT NULL PRIMARY KEY)");
            // Read again under the write lock: another opener may have
            // applied it since.
            if (appliedMigrations(db).count(migration.identifier))
                return;
            db.exec(migration.statements);
            SQLite::Statement record(db, std::string("INSERT INTO ") + kMigrationsTable + " (identifier) VALUES (?)");
            record.bind(1, migration.identifier);
            record.exec();
        });
    }
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString textColumn(const SQLite::Statement &query, const char *name)
{
    const SQLite::Column column = query.getColumn(name);
    if (column.isNull())
        throw DatabaseError(DatabaseError::Kind::InvalidValue, QString::fromLatin1(name));
    return QString::fromStdString(column.getString());
}

QDateTime dateColumn(const SQLite::Statement &query, const char *name)
{
    const QDateTime date = DatabaseManager::dateFromText(textColumn(query, name));
    if (!date.isValid())
        throw DatabaseError(DatabaseError::Kind::InvalidValue, QString::fromLatin1(name));
    return date;
}

} // namespace

DatabaseManager::DatabaseManager(const QString &folder, Clock clock, AppNotifications *told)
    : m_shared(std::make_shared<Shared>(
          Shared{folder, clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }), nullptr}))
    , m_told(told)
    , m_workers(std::make_shared<QThreadPool>())
{
    try {
        setupDatabase();
        return;
    } catch (const DatabaseError &e) {
        // Only a file SQLite cannot read as a database is worth replacing; a
        // lock, a full disk or a refused permission must not cost the user
        // their memories, so those leave everything as it is.
        if (!e.isDamagedFile()) {
            qCWarning(lcCore) << "The database stays closed:" << e.description();
            return;
        }
        qCWarning(lcCore) << "The database file is damaged and is set aside:" << e.description();
    }
    if (!setAsideDamagedFiles())
        return;
    if (!m_setAsidePath.isEmpty() && m_told) {
        // The user's memories are in the kept file: they are told where.
        m_told->postFromAnyThread([keptAs = m_setAsidePath](AppNotifications &hub) { emit hub.memoriesSetAside(keptAs); });
    }
    try {
        setupDatabase();
    } catch (const DatabaseError &e) {
        qCWarning(lcCore) << "The database stays closed:" << e.description();
    }
}

DatabaseManager::DatabaseManager(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared))
    , m_told(nullptr)
{
}

namespace {

// How long the store's end waits for its work. A save takes milliseconds;
// one held by a disk that does not answer would hold the quit for good.
constexpr std::chrono::milliseconds kWorkEndWait{2000};

} // namespace

DatabaseManager::~DatabaseManager()
{
    if (!m_workers)
        return; // handed to a work, which ends with it
    // Work left running holds what it uses through the store it was handed.
    if (!releaseWorkers(std::move(m_workers), kWorkEndWait))
        qCWarning(lcCore) << "Work on the database still runs; it is left to end alone";
}

void DatabaseManager::runInBackground(std::function<void(DatabaseManager &store)> work)
{
    if (!m_workers) {
        work(*this);
        return;
    }
    m_workers->start([shared = m_shared, work = std::move(work)] {
        DatabaseManager store(shared);
        work(store);
    });
}

bool DatabaseManager::isOpen() const
{
    return m_shared->pool != nullptr;
}

QString DatabaseManager::databasePath() const
{
    return QDir(m_shared->folder).filePath(QString::fromLatin1(kDatabaseFileName));
}

void DatabaseManager::setupDatabase()
{
    if (!Paths::ensurePrivateDir(m_shared->folder))
        throw DatabaseError(DatabaseError::Kind::CannotCreateFolder, m_shared->folder);
    // The store opens only once fully migrated: a half-migrated file would
    // fail every later statement.
    auto pool = std::make_unique<DatabasePool>(databasePath());
    migrate(*pool);
    m_shared->pool = std::move(pool);
    for (const QString &suffix : databaseFileSuffixes()) {
        const QString path = databasePath() + suffix;
        if (QFile::exists(path))
            Paths::makePrivateFile(path);
    }
}

// Renames the database and its log and index with the time, keeping them
// together so the set can still be opened for inspection. Stops at the first
// rename that fails: a log left behind would be replayed into the new file.
bool DatabaseManager::setAsideDamagedFiles()
{
    const QString stamp = m_shared->clock().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss.zzz'Z'"));
    const QString asideBase = databasePath() + QStringLiteral(".damaged-") + stamp;
    for (const QString &suffix : databaseFileSuffixes()) {
        const QString path = databasePath() + suffix;
        if (!QFile::exists(path))
            continue;
        if (!QFile::rename(path, asideBase + suffix)) {
            qCWarning(lcCore) << "Could not set aside" << path << "; the database stays closed";
            return false;
        }
        if (suffix.isEmpty())
            m_setAsidePath = asideBase;
    }
    return true;
}

DatabasePool &DatabaseManager::pool() const
{
    if (!m_shared->pool)
        throw DatabaseError::notOpen();
    return *m_shared->pool;
}

QString DatabaseManager::nowText() const
{
    return dateText(m_shared->clock());
}

QString DatabaseManager::dateText(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QDateTime DatabaseManager::dateFromText(const QString &text)
{
    // Date and time are read apart and joined in UTC: read as one local
    // time, an instant inside a daylight-saving gap would be lost.
    if (text.size() != 23 || text.at(10) != QLatin1Char(' '))
        return {};
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss.zzz"));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

void DatabaseManager::saveMemory(const QString &content, const QString &category, const QDateTime &expiresAt)
{
    DatabasePool &writer = pool();
    const std::string contentText = utf8(content);
    writer.write([&](SQLite::Database &db) {
        // Taken under the write lock, so updatedAt follows the order of saves.
        const std::string now = utf8(nowText());
        SQLite::Statement lookup(db, "SELECT id FROM memories WHERE content = ? LIMIT 1");
        lookup.bind(1, contentText);
        if (lookup.executeStep()) {
            SQLite::Statement update(db, "UPDATE memories SET updatedAt = ? WHERE content = ?");
            update.bind(1, now);
            update.bind(2, contentText);
            update.exec();
            return;
        }
        SQLite::Statement insert(db,
                                 "INSERT INTO memories (id, content, category, source, isPinned, expiresAt, createdAt, updatedAt)\n"
                                 "VALUES (?, ?, ?, 'agent', 0, ?, ?, ?)");
        insert.bind(1, utf8(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
        insert.bind(2, contentText);
        insert.bind(3, utf8(category));
        if (expiresAt.isValid())
            insert.bind(4, utf8(dateText(expiresAt)));
        else
            insert.bind(4);
        insert.bind(5, now);
        insert.bind(6, now);
        insert.exec();
    });
}

QList<DatabaseManager::ActiveMemory> DatabaseManager::activeMemories(int limit) const
{
    QList<ActiveMemory> result;
    pool().read([&](SQLite::Database &db) {
        SQLite::Statement query(db,
                                "SELECT content, category, createdAt FROM memories\n"
                                "WHERE expiresAt IS NULL OR expiresAt > ?\n"
                                "ORDER BY updatedAt DESC LIMIT ?");
        query.bind(1, utf8(nowText()));
        query.bind(2, limit);
        while (query.executeStep())
            result.append({textColumn(query, "content"), textColumn(query, "category"), dateColumn(query, "createdAt")});
    });
    return result;
}

QList<DatabaseManager::FoundMemory> DatabaseManager::searchMemories(const QString &query, int limit) const
{
    QList<FoundMemory> result;
    pool().read([&](SQLite::Database &db) {
        SQLite::Statement select(db, "SELECT content, category FROM memories WHERE content LIKE ? ORDER BY updatedAt DESC LIMIT ?");
        select.bind(1, utf8(QLatin1Char('%') + query + QLatin1Char('%')));
        select.bind(2, limit);
        while (select.executeStep())
            result.append({textColumn(select, "content"), textColumn(select, "category")});
    });
    return result;
}

QList<DatabaseManager::CategoryMemory> DatabaseManager::memories(const QString &category, int limit) const
{
    QList<CategoryMemory> result;
    pool().read([&](SQLite::Database &db) {
        SQLite::Statement query(db, "SELECT content, createdAt FROM memories WHERE category = ? ORDER BY updatedAt DESC LIMIT ?");
        query.bind(1, utf8(category));
        query.bind(2, limit);
        while (query.executeStep())
            result.append({textColumn(query, "content"), dateColumn(query, "createdAt")});
    });
    return result;
}

void DatabaseManager::purgeExpiredMemories()
{
    pool().write([&](SQLite::Database &db) {
        SQLite::Statement purge(db, "DELETE FROM memories WHERE expiresAt IS NOT NULL AND expiresAt < ?");
        purge.bind(1, utf8(nowText()));
        purge.exec();
    });
}
