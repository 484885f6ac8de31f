#pragma once

#include "agent/AgentTool.h"

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

class AppleCalendarAPI;

// The bodies of the four calendar tools. Each reads the model's arguments
// (a text where a text is expected, else the argument's default; a date that
// cannot be read counts as absent) and answers with a short text for the
// model, or lets the calendar layer's errors and the store's refusals
// escape. `api` must outlive the call.
QCoro::Task<QString> runAppleCalendarList(QJsonObject args, AppleCalendarAPI &api);
QCoro::Task<QString> runAppleCalendarCreate(QJsonObject args, AppleCalendarAPI &api);
QCoro::Task<QString> runAppleCalendarUpdate(QJsonObject args, AppleCalendarAPI &api);
QCoro::Task<QString> runAppleCalendarDelete(QJsonObject args, AppleCalendarAPI &api);

// The list, create, update and delete records, in that order, all bound to
// `api`, which outlives them.
AgentToolList appleCalendarTools(AppleCalendarAPI &api);
