#pragma once

#include "agent/AgentTool.h"
#include "integrations/google/GoogleAPI.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// The agent's ten Google tools: their bodies and their records. A body reads
// its arguments (a value of the wrong JSON type counts as absent), calls the
// client and returns its text; on an expired token it renews the token once
// through the client's connection and repeats the call once. Errors escape
// to the agent, which words them. Main thread only.
namespace GoogleTools {

QCoro::Task<QString> runCalendarListEvents(QJsonObject args, GoogleAPI api);
QCoro::Task<QString> runCalendarCreateEvent(QJsonObject args, GoogleAPI api);
QCoro::Task<QString> runCalendarUpdateEvent(QJsonObject args, GoogleAPI api);
QCoro::Task<QString> runCalendarDeleteEvent(QJsonObject args, GoogleAPI api);
QCoro::Task<QString> runGmailListMessages(QJsonObject args, GoogleAPI api);
QCoro::Task<QString> runGmailReadMessage(QJsonObject args, GoogleAPI api);
QCoro::Task<QString> runGmailDraft(QJsonObject args, GoogleAPI api);
QCoro::Task<QString> runDriveSearch(QJsonObject args, GoogleAPI api);
QCoro::Task<QString> runDriveListRecent(QJsonObject args, GoogleAPI api);
QCoro::Task<QString> runDriveReadDocument(QJsonObject args, GoogleAPI api);

// "a@x.org, b@y.org" as a list: empty pieces dropped, each piece trimmed of
// blanks (not of line breaks), a piece of blanks kept as an empty entry.
// Nothing when `attendees` is nothing.
std::optional<QStringList> attendeeList(const std::optional<QString> &attendees);

// The records, in the registry's order; each group's tools share one client.
AgentToolList calendarRecords(GoogleAPI api);
AgentToolList driveRecords(GoogleAPI api);
AgentToolList gmailRecords(GoogleAPI api);
// The three groups in a row (calendar, Drive, Gmail), as the registry lists
// them, with one client for all ten.
AgentToolList records(GoogleAPI api);

} // namespace GoogleTools
