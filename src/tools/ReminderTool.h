#pragma once

#include "agent/AgentTool.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class CalendarAccess;
class EventStore;
class CalendarFolderAPI;
class Geocoder;
class QThreadPool;

// A reminder's due date as the model writes it: the calendar tools' forms
// without the one with a numeric offset (an offset is read only in the
// internet date-time form, 2025-03-14T09:30:00+01:00 or ...Z).
std::optional<QDateTime> parseReminderDate(const QString &text);

// What the reminder tool works with: the store is written on `workers`
// (required), which its owner waits for; the standard ones are the store,
// consent and workers of `calendars`, and the place search of `geocoder`.
struct ReminderServices
{
    std::shared_ptr<EventStore> store;
    std::shared_ptr<const CalendarAccess> access;
    Geocoder *geocoder = nullptr;
    QThreadPool *workers = nullptr;

    static ReminderServices standard(CalendarFolderAPI &calendars, Geocoder &geocoder);
};

// Creates one reminder, or one per date of "due_dates", in the default
// reminders list, and answers with a short text for the model. Never throws:
// every failure becomes the failure text.
QCoro::Task<QString> runReminderCreate(QJsonObject args, ReminderServices services);

// The "apple_reminder_create" record over `calendars`, finding places
// through `geocoder`; both outlive it.
AgentTool reminderCreateTool(CalendarFolderAPI &calendars, Geocoder &geocoder);
