#pragma once

#include "core/DatabaseManager.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>

// A clock the test moves by hand; the store reads it for every "now".
class TestClock
{
public:
    QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 250), Qt::UTC);

    DatabaseManager::Clock function()
    {
        return [this] { return now; };
    }
    void advance(qint64 ms) { now = now.addMSecs(ms); }
};

// Reads a database file through a connection of its own, as another program would.
inline QStringList rawColumn(const QString &path, const char *sql)
{
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, sql);
    QStringList values;
    while (query.executeStep())
        values << QString::fromStdString(query.getColumn(0).getString());
    return values;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
