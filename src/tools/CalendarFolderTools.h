#pragma once

#include "agent/AgentTool.h"

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

class CalendarFolderAPI;

// The bodies of the four calendar tools. Each reads the model's arguments
// (a text where a text is expected, else the argument's default; a date that
// cannot be read counts as absent) and answers with a short text for the
// model, or lets the calendar layer's errors and the store's refusals
// escape. `api` must outlive the call.
QCoro::Task<QString> runCalendarFolderList(QJsonObject args, CalendarFolderAPI &api);
QCoro::Task<QString> runCalendarFolderCreate(QJsonObject args, CalendarFolderAPI &api);
QCoro::Task<QString> runCalendarFolderUpdate(QJsonObject args, CalendarFolderAPI &api);
QCoro::Task<QString> runCalendarFolderDelete(QJsonObject args, CalendarFolderAPI &api);

// The list, create, update and delete records, in that order, all bound to
// `api`, which outlives them.
AgentToolList calendarFolderTools(CalendarFolderAPI &api);
