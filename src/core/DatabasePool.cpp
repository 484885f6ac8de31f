#include "core/DatabasePool.h"

#include "core/DatabaseError.h"

#include <QFile>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

DatabasePool::DatabasePool(const QString &path)
    : m_path(path)
{
    try {
        m_writer = openConnection(true);
    } catch (const SQLite::Exception &e) {
        throw DatabaseError::fromSqlite(e);
    }
}

DatabasePool::~DatabasePool() = default;

std::unique_ptr<SQLite::Database> DatabasePool::openConnection(bool writer) const
{
    // Each connection belongs to one caller at a time, so SQLite's own
    // per-connection mutex is not needed.
    const int flags = (writer ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    auto connection = std::make_unique<SQLite::Database>(QFile::encodeName(m_path).toStdString(), flags);
    connection->exec("PRAGMA journal_mode = WAL");
    if (writer)
        connection->exec("PRAGMA synchronous = NORMAL");
    return connection;
}

void DatabasePool::write(const std::function<void(SQLite::Database &)> &work)
{
    std::lock_guard lock(m_writerMutex);
    try {
        // Immediate: the write lock is taken before the first read, so what a
        // transaction looks up cannot change before it writes.
        SQLite::Transaction transaction(*m_writer, SQLite::TransactionBehavior::IMMEDIATE);
        work(*m_writer);
        transaction.commit();
    } catch (const SQLite::Exception &e) {
        throw DatabaseError::fromSqlite(e);
    }
}

void DatabasePool::read(const std::function<void(SQLite::Database &)> &work)
{
    std::unique_ptr<SQLite::Database> reader;
    try {
        reader = takeReader();
        work(*reader);
    } catch (const SQLite::Exception &e) {
        giveBackReader(std::move(reader));
        throw DatabaseError::fromSqlite(e);
    } catch (...) {
        giveBackReader(std::move(reader));
        throw;
    }
    giveBackReader(std::move(reader));
}

std::unique_ptr<SQLite::Database> DatabasePool::takeReader()
{
    {
        std::unique_lock lock(m_readersMutex);
        m_readerReturned.wait(lock, [this] { return !m_idleReaders.empty() || m_openedReaders < kMaximumReaderCount; });
        if (!m_idleReaders.empty()) {
            auto reader = std::move(m_idleReaders.back());
            m_idleReaders.pop_back();
            return reader;
        }
        ++m_openedReaders;
    }
    // Opened outside the lock: the other readers stay available meanwhile.
    try {
        return openConnection(false);
    } catch (...) {
        std::lock_guard lock(m_readersMutex);
        --m_openedReaders;
        m_readerReturned.notify_one();
        throw;
    }
}

void DatabasePool::giveBackReader(std::unique_ptr<SQLite::Database> reader)
{
    if (!reader)
        return;
    {
        std::lock_guard lock(m_readersMutex);
        m_idleReaders.push_back(std::move(reader));
    }
    m_readerReturned.notify_one();
}
