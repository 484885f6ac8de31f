#include "tools/ReminderTool.h"

#include "agent/AgentToolRecords.h"
#include "tools/CalendarFolderAPI.h"
#include "tools/CalendarAccess.h"
#include "tools/CalendarDates.h"
#include "tools/CalendarLog.h"
#include "tools/CalendarWorker.h"
#include "platform/personal/EventStore.h"
#include "tools/Geocoder.h"
#include "core/Localization.h"
#include "core/UserDefaults.h"

#include <QJsonArray>

namespace {

// The arrival alarm goes off within this distance of the place.
constexpr double arrivalRadiusMeters = 100;

std::optional<QString> textArgument(const QJsonObject &args, const char *key)
{
    const QJsonValue value = args.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A list of texts; anything else, or a list holding anything else, is absent.
std::optional<QStringList> textListArgument(const QJsonObject &args, const char *key)
{
    const QJsonValue value = args.value(QLatin1String(key));
    if (!value.isArray())
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        texts.append(item.toString());
    }
    return texts;
}

int priorityFor(const QString &word)
{
    const QString lowered = word.toLower();
    if (lowered == u"high" || lowered == u"haute" || lowered == u"élevée")
        return 1;
    if (lowered == u"medium" || lowered == u"moyenne")
        return 5;
    if (lowered == u"low" || lowered == u"basse" || lowered == u"faible")
        return 9;
    return 0;
}

std::optional<NewReminder::Repeat> repeatFor(const QString &word)
{
    const QString lowered = word.toLower();
    if (lowered == u"daily" || lowered == u"quotidien" || lowered == u"tous les jours")
        return NewReminder::Repeat::Daily;
    if (lowered == u"weekly" || lowered == u"hebdomadaire" || lowered == u"toutes les semaines")
        return NewReminder::Repeat::Weekly;
    if (lowered == u"monthly" || lowered == u"mensuel" || lowered == u"tous les mois")
        return NewReminder::Repeat::Monthly;
    if (lowered == u"yearly" || lowered == u"annuel" || lowered == u"tous les ans")
        return NewReminder::Repeat::Yearly;
    return std::nullopt;
}

std::optional<int> earlyOffsetFor(const QString &word)
{
    const QString lowered = word.toLower();
    if (lowered == u"5min")
        return -300;
    if (lowered == u"15min")
        return -900;
    if (lowered == u"30min")
        return -1800;
    if (lowered == u"1hour" || lowered == u"1h")
        return -3600;
    if (lowered == u"1day" || lowered == u"1jour")
        return -86400;
    return std::nullopt;
}

// The model reads this when no reminder could be made.
QString failureText()
{
    return L(QStringLiteral("reminder_not_created"));
}

// Saves each reminder in the default list; a refused one is skipped. Built
// outside the coroutine: a capturing lambda made inside a coroutine body has
// its captures destroyed twice by the compiler we build with.
QCoro::Task<int> saveOnWorker(QThreadPool &workers, std::shared_ptr<EventStore> store, QList<NewReminder> reminders)
{
    return CalendarWorker::run(workers, [store, reminders]() mutable -> int {
        const std::optional<EventCalendar> list = store->defaultCalendarForNewReminders();
        int count = 0;
        for (NewReminder &reminder : reminders) {
            reminder.calendar = list;
            try {
                store->saveReminder(reminder);
                ++count;
            } catch (const std::exception &error) {
                qCWarning(lcCalendarTools) << "a reminder was refused:" << error.what();
            }
        }
        return count;
    });
}

} // namespace

std::optional<QDateTime> parseReminderDate(const QString &text)
{
    return CalendarDates::parse(text, false);
}

ReminderServices ReminderServices::standard(CalendarFolderAPI &calendars, Geocoder &geocoder)
{
    return {calendars.store(), calendars.access(), &geocoder, &calendars.workers()};
}

QCoro::Task<QString> runReminderCreate(QJsonObject args, ReminderServices services)
{
    const QString title = textArgument(args, "title").value_or(QString());
    const std::optional<QString> dueDate = textArgument(args, "due_date");
    const std::optional<QStringList> dueDates = textListArgument(args, "due_dates");
    const std::optional<QString> notes = textArgument(args, "notes");
    const std::optional<QString> priority = textArgument(args, "priority");
    const std::optional<QString> repeatFrequency = textArgument(args, "repeat_frequency");
    const std::optional<QString> location = textArgument(args, "location");
    const std::optional<QString> earlyReminder = textArgument(args, "early_reminder");

    QStringList entries;
    if (dueDates && !dueDates->isEmpty())
        entries = *dueDates;
    else if (dueDate && !dueDate->isEmpty())
        entries = {*dueDate};
    // No date at all still makes one reminder, without a due date.
    if (entries.isEmpty())
        entries = {QString()};

    if (!services.access || !services.access->hasFullAccess()) {
        qCInfo(lcCalendarTools) << "reminder not made: no calendar access";
        co_return failureText();
    }

    std::optional<GeoCoordinate> place;
    if (location && !location->isEmpty() && services.geocoder) {
        // A place that cannot be found only costs the reminder its arrival alarm.
        try {
            place = co_await services.geocoder->firstPlace(*location);
        } catch (const std::exception &error) {
            qCInfo(lcCalendarTools) << "reminder made without its place:" << error.what();
        }
    }

    QList<NewReminder> reminders;
    for (const QString &entry : std::as_const(entries)) {
        NewReminder reminder;
        reminder.title = title;
        if (notes && !notes->isEmpty())
            reminder.notes = *notes;
        if (place) {
            ReminderAlarm arrival;
            arrival.kind = ReminderAlarm::Kind::OnArrival;
            arrival.place = {*location, place->latitude, place->longitude, arrivalRadiusMeters};
            reminder.alarms.append(arrival);
        }
        if (priority)
            reminder.priority = priorityFor(*priority);
        if (const std::optional<QDateTime> due = entry.isEmpty() ? std::nullopt : parseReminderDate(entry)) {
            // The due time is kept to the minute as the user's wall clock shows it.
            const QDateTime local = due->toLocalTime();
            reminder.due = DueTime{local.date(), local.time().hour(), local.time().minute()};
            ReminderAlarm atDue;
            atDue.kind = ReminderAlarm::Kind::AtDate;
            atDue.date = *due;
            reminder.alarms.append(atDue);
            if (const std::optional<int> offset = earlyReminder ? earlyOffsetFor(*earlyReminder) : std::nullopt) {
                ReminderAlarm early;
                early.kind = ReminderAlarm::Kind::BeforeDue;
                early.offsetSeconds = *offset;
                reminder.alarms.append(early);
            }
            if (repeatFrequency)
                reminder.repeat = repeatFor(*repeatFrequency);
        }
        reminders.append(reminder);
    }

    int saved = 0;
    try {
        saved = co_await saveOnWorker(*services.workers, services.store, reminders);
    } catch (const std::exception &error) {
        qCWarning(lcCalendarTools) << "reminders not made:" << error.what();
    }

    if (saved == 0)
        co_return failureText();
    if (saved == 1)
        co_return L(QStringLiteral("tool_reminder_created")) + QStringLiteral(": ") + title;
    co_return QString::number(saved) + QStringLiteral(" rappels créés: ") + title;
}

AgentTool reminderCreateTool(CalendarFolderAPI &calendars, Geocoder &geocoder)
{
    return AgentToolRecords::record(QStringLiteral("apple_reminder_create"),
                                    [&calendars, &geocoder](QJsonObject arguments) {
                                        return runReminderCreate(std::move(arguments),
                                                                 ReminderServices::standard(calendars, geocoder));
                                    });
}
