#pragma once

#include <QJsonObject>
#include <QLocale>
#include <QString>

#include <QCoro/QCoroTask>

class DatabaseManager;

// The agent's "memory" tool: saves a fact about the user in the memories
// store, searches the store by text or lists the newest facts of a category.
// Every answer is a short fixed French text for the model; nothing throws.
namespace MemoryTool {

// Search and list read at most this many memories.
inline constexpr int readLimit = 10;

// The answer to one call, worked out at once on the calling thread (any
// thread). A list line's date is the creation date in `locale`'s short style.
QString answer(const QJsonObject &arguments, DatabaseManager &database, const QLocale &locale = QLocale());

// The tool's body: answer() over `database` on the store's own worker
// thread, so the store's disk work never holds up the main thread. Resumes
// on the calling thread. The store waits for that work before it goes.
QCoro::Task<QString> run(QJsonObject arguments, DatabaseManager &database);

// An "expires_at" text: an internet date-time with a zone ("Z" or "+hh:mm"),
// with or without fractional seconds; anything else gives an invalid date.
QDateTime expiryDate(const QString &text);

} // namespace MemoryTool
