#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class UserDefaults;

// The agent's "wellbeing_flag" tool: the model sets the flag when the user
// expresses distress and checks it at the start of a later conversation, so
// that it can ask how the person is doing. The flag is a moment and a short
// context in the settings; a check consumes it. Answers are fixed French
// texts for the model; nothing throws.
namespace WellbeingFlagTool {

using Clock = std::function<QDateTime()>;

inline constexpr const char *dateKey = "wellbeing_flag_date";
inline constexpr const char *contextKey = "wellbeing_flag_context";
// A flag is reported while it is younger than this many whole days.
inline constexpr int reportedDays = 15;

// The answer to one call at `now`, changing `defaults` as the action asks.
QString answer(const QJsonObject &arguments, UserDefaults &defaults, const QDateTime &now);

// The tool's body over `defaults` and `clock` (the system clock when empty).
QCoro::Task<QString> run(QJsonObject arguments, UserDefaults &defaults, Clock clock = {});

} // namespace WellbeingFlagTool
