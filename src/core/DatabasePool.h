#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace SQLite {
class Database;
}

// Connections to one SQLite file in write-ahead-log mode: a single writer,
// through which every write passes one transaction at a time, and up to
// kMaximumReaderCount read-only connections that read concurrently with each
// other and with the writer. Each call blocks until its work is done; any
// thread may call. SQLite's failures come out as DatabaseError.
class DatabasePool
{
public:
    static constexpr int kMaximumReaderCount = 5;

    // Opens (and creates when missing) the file and its writer; throws
    // DatabaseError when SQLite refuses.
    explicit DatabasePool(const QString &path);
    ~DatabasePool();

    DatabasePool(const DatabasePool &) = delete;
    DatabasePool &operator=(const DatabasePool &) = delete;

    QString path() const { return m_path; }

    // Runs `work` on the writer inside one immediate transaction, committed
    // when `work` returns and rolled back when it throws.
    void write(const std::function<void(SQLite::Database &)> &work);

    // Runs `work` on a reader; waits for one when all are busy.
    void read(const std::function<void(SQLite::Database &)> &work);

private:
    std::unique_ptr<SQLite::Database> openConnection(bool writer) const;
    std::unique_ptr<SQLite::Database> takeReader();
    void giveBackReader(std::unique_ptr<SQLite::Database> reader);

    const QString m_path;

    std::mutex m_writerMutex;
    std::unique_ptr<SQLite::Database> m_writer;

    std::mutex m_readersMutex;
    std::condition_variable m_readerReturned;
    std::vector<std::unique_ptr<SQLite::Database>> m_idleReaders;
    int m_openedReaders = 0;
};
