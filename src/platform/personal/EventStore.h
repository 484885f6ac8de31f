#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// One calendar (or reminders list) of the user's.
struct EventCalendar
{
    QString id; // stable for the life of the calendar
    QString title;

    bool operator==(const EventCalendar &) const = default;
};

// One event, or one occurrence of a repeating event. A single event's
// identifier is its UID; an occurrence's is the UID of its series, a slash
// and the occurrence's original start ("weekly-1/20250310T170000Z", a whole
// day as "fair-1/20250920"), so that it names that occurrence only, however
// it was moved.
struct CalendarEvent
{
    QString identifier; // empty for an event not saved yet
    std::optional<QString> title; // absent and empty are different
    QDateTime start; // invalid when the event has none
    QDateTime end;
    std::optional<QString> location;
    std::optional<QString> notes;
    std::optional<EventCalendar> calendar;
};

// A place that sets off a reminder's alarm when the user gets there.
struct ArrivalPlace
{
    QString title;
    double latitude = 0;
    double longitude = 0;
    double radiusMeters = 0;
};

struct ReminderAlarm
{
    enum class Kind {
        AtDate, // at `date`
        BeforeDue, // `offsetSeconds` (negative: earlier) from the due time
        OnArrival, // when the user arrives at `place`
    };
    Kind kind = Kind::AtDate;
    QDateTime date;
    int offsetSeconds = 0;
    ArrivalPlace place;
};

// A due time as a wall-clock reading, with no time zone of its own.
struct DueTime
{
    QDate date;
    int hour = 0;
    int minute = 0;
};

struct NewReminder
{
    enum class Repeat { Daily, Weekly, Monthly, Yearly };

    QString title;
    std::optional<QString> notes;
    int priority = 0; // 1 highest .. 9 lowest; 0 none
    std::optional<DueTime> due;
    QList<ReminderAlarm> alarms; // in the order they were added
    std::optional<Repeat> repeat; // every period, with no end
    std::optional<EventCalendar> calendar;
};

// A save or removal that the store refused.
class EventStoreError : public std::runtime_error
{
public:
    enum class Kind {
        NoCalendar, // the item names no calendar, or one that does not exist
        EndBeforeStart,
        NotFound,
        ReadOnlyItem, // its file has faults: writing it back would lose them
        WriteFailed,
        Unreadable, // the calendars folder is not a folder, or cannot be read
        WholeDaySeries, // a time of day given to a repeating whole-day event
        Stopped, // the store was stopped while it listed
    };

    // `path`: the file or folder the refusal is about, when one is.
    EventStoreError(Kind kind, const std::string &message, const QString &path = {})
        : std::runtime_error(message)
        , m_kind(kind)
        , m_path(path)
    {
    }

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }

private:
    Kind m_kind;
    QString m_path;
};

// The user's calendars, their events and their reminders. Every call may run
// on any thread. A calendars folder that cannot be read fails every call with
// EventStoreError (Unreadable); inside it, an item or calendar that cannot be
// read is left out of the answers and named to the caller who asks. Saves and
// removals are committed at once or throw EventStoreError.
class EventStore
{
public:
    virtual ~EventStore() = default;

    // In a stable order.
    virtual QList<EventCalendar> calendars() = 0;
    virtual std::optional<EventCalendar> defaultCalendarForNewEvents() = 0;
    virtual std::optional<EventCalendar> defaultCalendarForNewReminders() = 0;

    // Every event and occurrence that overlaps the period, in no set order.
    // What could not be read (a calendar folder, an item file) is left out and
    // named in `unreadable`, when given, with why in a few French words
    // ("perso (dossier illisible)"), the language of the tools' answers.
    virtual QList<CalendarEvent> events(const QDateTime &start, const QDateTime &end,
                                        QStringList *unreadable = nullptr) = 0;
    // The event, or the one occurrence an occurrence identifier names (a
    // series' UID alone gives the series, as its first occurrence).
    virtual std::optional<CalendarEvent> event(const QString &identifier) = 0;

    // Saves a new event (empty identifier; it gets one) or the changes made to
    // one read from this store: an occurrence changes alone, the rest of its
    // series stays as it was. Only the fields that differ from the stored
    // event are written; the rest of the item is kept as it was.
    virtual void saveEvent(CalendarEvent &event) = 0;
    // An occurrence identifier removes that occurrence only.
    virtual void removeEvent(const QString &identifier) = 0;
    // Returns the new reminder's identifier.
    virtual QString saveReminder(const NewReminder &reminder) = 0;

    // Its owner is going: a listing under way ends at its next step, and
    // every listing from now on, with EventStoreError (Stopped). Any thread.
    virtual void stop() {}
};
