#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

class AgentProxy;
class DatabaseManager;

// The block of the user's memories that the first request of a conversation
// carries, rebuilt at each session start:
//   [Contexte utilisateur]
//   [<category>] <content> (<creation date relative to now>)
//   ...
// one line per active memory, the 20 most recently updated first.
namespace UserContext {

inline constexpr int memoryLimit = 20;

// Deletes the expired memories, then sets the proxy's user context from the
// active ones, or clears it when there are none. When the store is closed or
// fails, the context keeps its previous value. `now` is the moment the
// relative dates are told from.
void buildUserContext(AgentProxy &proxy, DatabaseManager &database,
                      const QDateTime &now = QDateTime::currentDateTimeUtc(), const QLocale &locale = QLocale());

// The memories' block, or nothing when the store is closed or fails.
// An empty block (no active memory) is an empty text.
std::optional<QString> contextText(DatabaseManager &database, const QDateTime &now, const QLocale &locale);

// `date` told relative to `now` in the locale's short style ("2 hr. ago",
// "il y a 3 j"), in the largest calendar unit that is at least one
// (years, months, weeks, days, hours, minutes, seconds).
QString relativeDate(const QDateTime &date, const QDateTime &now, const QLocale &locale);

} // namespace UserContext
