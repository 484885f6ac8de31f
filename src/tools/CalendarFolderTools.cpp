#include "tools/CalendarFolderTools.h"

#include "agent/AgentToolRecords.h"
#include "tools/CalendarFolderAPI.h"
#include "tools/CalendarFolderError.h"
#include "tools/CalendarWorker.h"
#include "core/Localization.h"

#include <optional>

namespace {

// How long an event lasts, or a listing looks ahead, when the model gives
// only a start.
constexpr qint64 listPeriodSeconds = 86400;
constexpr qint64 eventLengthSeconds = 3600;
// The listing's fixed number of events.
constexpr int listLimit = 10;

std::optional<QString> textArgument(const QJsonObject &args, const char *key)
{
    const QJsonValue value = args.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QDateTime> dateArgument(const QJsonObject &args, const char *key, const CalendarFolderAPI &api)
{
    const std::optional<QString> text = textArgument(args, key);
    return text ? api.parseDate(*text) : std::nullopt;
}

using Body = QCoro::Task<QString> (*)(QJsonObject, CalendarFolderAPI &);

AgentTool record(const QString &name, Body body, CalendarFolderAPI &api)
{
    CalendarFolderAPI *layer = &api;
    return AgentToolRecords::record(
        name, [layer, body](QJsonObject arguments) { return body(std::move(arguments), *layer); });
}

} // namespace

QCoro::Task<QString> runCalendarFolderList(QJsonObject args, CalendarFolderAPI &api)
{
    // Without an end, the listing covers the day that follows the start (or
    // now), so that a later start never gives a period that ends before it
    // begins.
    const QDateTime start = dateArgument(args, "start_date", api).value_or(QDateTime::currentDateTime());
    const QDateTime end = dateArgument(args, "end_date", api).value_or(start.addSecs(listPeriodSeconds));
    co_return co_await api.eventsText(start, end, listLimit);
}

namespace {

struct EventChanges
{
    QString identifier;
    std::optional<QString> title;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    std::optional<QString> notes;
    std::optional<QString> location;
};

// Store work runs on a worker; it is built here, outside the coroutines,
// because a capturing lambda made inside a coroutine body has its captures
// destroyed twice by the compiler we build with.
QCoro::Task<QString> createOnWorker(CalendarFolderAPI *layer, CalendarEvent event, std::optional<QString> calendarName)
{
    return CalendarWorker::run(layer->workers(), [layer, event, calendarName]() mutable -> QString {
        const std::shared_ptr<EventStore> &store = layer->store();
        if (calendarName && !calendarName->isEmpty())
            event.calendar = layer->calendar(*calendarName);
        if (!event.calendar)
            event.calendar = store->defaultCalendarForNewEvents();
        const QString title = event.title.value_or(QString());
        store->saveEvent(event);

        QString result = L(QStringLiteral("api_event_created")) + QStringLiteral(" : ") + title;
        if (event.calendar && !event.calendar->title.isEmpty())
            result += QStringLiteral(" (") + event.calendar->title + QStringLiteral(")");
        return result;
    });
}

QCoro::Task<QString> updateOnWorker(QThreadPool &workers, std::shared_ptr<EventStore> store, EventChanges changes)
{
    return CalendarWorker::run(workers, [store, changes]() -> QString {
        std::optional<CalendarEvent> event = store->event(changes.identifier);
        if (!event)
            return QStringLiteral("Evenement introuvable");
        // Start and end move independently: a new start alone keeps the end.
        if (changes.title)
            event->title = *changes.title;
        if (changes.start)
            event->start = *changes.start;
        if (changes.end)
            event->end = *changes.end;
        if (changes.notes)
            event->notes = *changes.notes;
        if (changes.location)
            event->location = *changes.location;
        store->saveEvent(*event);
        return QStringLiteral("Evenement modifie : ") + event->title.value_or(QString());
    });
}

} // namespace

QCoro::Task<QString> runCalendarFolderCreate(QJsonObject args, CalendarFolderAPI &api)
{
    // Likewise, an event with only a start lasts an hour from that start.
    CalendarEvent event;
    event.start = dateArgument(args, "start_date", api).value_or(QDateTime::currentDateTime());
    event.end = dateArgument(args, "end_date", api).value_or(event.start.addSecs(eventLengthSeconds));
    event.title = textArgument(args, "title").value_or(QString());
    event.notes = textArgument(args, "notes");
    event.location = textArgument(args, "location");
    const std::optional<QString> calendarName = textArgument(args, "calendar");

    if (!api.hasFullAccess())
        throw CalendarFolderError(CalendarFolderError::Kind::NoAccess);
    co_return co_await createOnWorker(&api, event, calendarName);
}

QCoro::Task<QString> runCalendarFolderUpdate(QJsonObject args, CalendarFolderAPI &api)
{
    EventChanges changes;
    changes.identifier = textArgument(args, "event_id").value_or(QString());
    changes.title = textArgument(args, "title");
    changes.start = dateArgument(args, "start_date", api);
    changes.end = dateArgument(args, "end_date", api);
    changes.notes = textArgument(args, "notes");
    changes.location = textArgument(args, "location");

    if (!api.hasFullAccess())
        throw CalendarFolderError(CalendarFolderError::Kind::NoAccess);
    co_return co_await updateOnWorker(api.workers(), api.store(), changes);
}

QCoro::Task<QString> runCalendarFolderDelete(QJsonObject args, CalendarFolderAPI &api)
{
    const QString identifier = textArgument(args, "event_id").value_or(QString());
    co_return co_await api.deleteEvent(identifier);
}

AgentToolList calendarFolderTools(CalendarFolderAPI &api)
{
    return {
        record(QStringLiteral("apple_calendar_list"), runCalendarFolderList, api),
        record(QStringLiteral("apple_calendar_create"), runCalendarFolderCreate, api),
        record(QStringLiteral("apple_calendar_update"), runCalendarFolderUpdate, api),
        record(QStringLiteral("apple_calendar_delete"), runCalendarFolderDelete, api),
    };
}
