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
class Geocoder;
class UserDefaults;

// A reminder's due date as the model writes it: the calendar tools' forms
// without the one with a numeric offset (an offset is read only in the
// internet date-time form, 2025-03-14T09:30:00+01:00 or ...Z).
std::optional<QDateTime> parseReminderDate(const QString &text);

// What the reminder tool works with; the standard ones are the calendar
// folders and the consent that `settings` name, and the place search of
// `geocoder`.
struct ReminderServices
{
    std::shared_ptr<EventStore> store;
    std::shared_ptr<const CalendarAccess> access;
    Geocoder *geocoder = nullptr;

    static ReminderServices standard(UserDefaults &settings, Geocoder &geocoder);
};

// Creates one reminder, or one per date of "due_dates", in the default
// reminders list, and answers with a short text for the model. Never throws:
// every failure becomes the failure text.
QCoro::Task<QString> runReminderCreate(QJsonObject args, ReminderServices services);

// The "apple_reminder_create" record over `settings`, finding places through
// `geocoder`; both outlive it.
AgentTool reminderCreateTool(UserDefaults &settings, Geocoder &geocoder);
