#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class AppNotifications;
class DatabasePool;
class QThreadPool;

// Owner of Tarnel's SQLite database ("history.sqlite" in the data folder) and
// of the memories store: short facts about the user that the agent keeps
// from one conversation to the next.
//
// Every operation is synchronous, may be called from any thread, and throws
// DatabaseError when SQLite fails or when no database is open (in which case
// it touches no file). Dates are stored as UTC text "yyyy-MM-dd HH:mm:ss.zzz",
// so comparing and ordering the texts compares the instants.
class DatabaseManager
{
public:
    using Clock = std::function<QDateTime()>;

    static constexpr const char *kDatabaseFileName = "history.sqlite";

    struct ActiveMemory
    {
        QString content;
        QString category;
        QDateTime createdAt;
    };
    struct FoundMemory
    {
        QString content;
        QString category;
    };
    struct CategoryMemory
    {
        QString content;
        QDateTime createdAt;
    };

    // Opens and migrates "history.sqlite" in `folder`, creating the folder
    // when missing. A file SQLite reports as not a database or damaged is set
    // aside (renamed with the time), `told`'s memoriesSetAside says where
    // (when there is a hub to tell), and a new database is made; any other
    // failure leaves the files as they are and the store closed. `clock`
    // gives "now" (the system clock when empty).
    explicit DatabaseManager(const QString &folder, Clock clock = {}, AppNotifications *told = nullptr);
    ~DatabaseManager();

    DatabaseManager(const DatabaseManager &) = delete;
    DatabaseManager &operator=(const DatabaseManager &) = delete;

    bool isOpen() const;
    QString databasePath() const;
    // Where the damaged database found at opening was kept; empty when none was.
    QString setAsidePath() const { return m_setAsidePath; }

    // Saves a memory; the same content saved again only moves its updatedAt
    // to now (its category, expiry and creation stay). An invalid `expiresAt`
    // means the memory never expires.
    void saveMemory(const QString &content, const QString &category, const QDateTime &expiresAt = QDateTime());

    // Memories without expiry or expiring after now, newest updatedAt first.
    QList<ActiveMemory> activeMemories(int limit) const;

    // Memories whose content is LIKE "%" + query + "%" (ASCII letters without
    // case; "%" and "_" in the query are wildcards), expired ones included,
    // newest updatedAt first.
    QList<FoundMemory> searchMemories(const QString &query, int limit) const;

    // Memories of exactly this category, expired ones included, newest
    // updatedAt first.
    QList<CategoryMemory> memories(const QString &category, int limit) const;

    // Deletes the memories whose expiry lies before now.
    void purgeExpiredMemories();

    // Runs `work` on a worker thread of this store's own, so the disk work
    // never holds up the caller. `work` is handed the store to use: one over
    // the same database that stays open for it after this one went. This
    // store's end waits for its work a moment, so that work started just
    // before the quit is done; work still held then (a disk that does not
    // answer) is left to end by itself, and must touch nothing else that
    // the quit destroys. The store handed to a work runs further work in
    // place.
    void runInBackground(std::function<void(DatabaseManager &store)> work);

    // The stored text form of a date, and back (an invalid QDateTime when the
    // text is not in that form).
    static QString dateText(const QDateTime &date);
    static QDateTime dateFromText(const QString &text);

private:
    // What the store's operations use, shared with the stores handed to
    // work, which may outlive this one.
    struct Shared
    {
        QString folder;
        Clock clock;
        std::unique_ptr<DatabasePool> pool;
    };

    // The store a work is handed.
    explicit DatabaseManager(std::shared_ptr<Shared> shared);

    void setupDatabase();
    bool setAsideDamagedFiles();
    QString nowText() const;
    DatabasePool &pool() const;

    std::shared_ptr<Shared> m_shared;
    QString m_setAsidePath;
    AppNotifications *const m_told;
    std::shared_ptr<QThreadPool> m_workers; // none in a store handed to a work
};
