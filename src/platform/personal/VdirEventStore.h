#pragma once

#include "platform/personal/EventStore.h"

#include <QMutex>

#include <atomic>

#include <functional>

// Calendars kept as vdir folders of iCalendar files, the layout that CalDAV
// sync tools write: under one root folder, one folder per calendar (its name
// in a "displayname" file, else the folder's name) holding one .ics file per
// event (VEVENT) or reminder (VTODO). Item identifiers are their UIDs.
//
// A file that cannot be read or is not UTF-8 is left out of every answer and
// never written or deleted; one the iCalendar parser flags as faulty (beyond
// an empty text property) is listed but never written or deleted.
// Every write replaces its file whole (a temporary file renamed in the same
// folder), so a sync tool or a crash never sees half an item.
class VdirEventStore final : public EventStore
{
public:
    struct Settings
    {
        QString rootPath;
        // A calendar's folder name or title; empty or unknown: the first calendar.
        QString defaultCalendar;
        QString remindersList;
    };
    // Asked at every call, so a change of the user's settings applies at once.
    using SettingsSource = std::function<Settings()>;

    // The calendar offered in an empty or missing root, made when the first
    // item is written there.
    static constexpr const char *firstCalendarName = "Tarnel";
    static constexpr const char *displayNameFile = "displayname";

    explicit VdirEventStore(SettingsSource settings);

    QList<EventCalendar> calendars() override;
    std::optional<EventCalendar> defaultCalendarForNewEvents() override;
    std::optional<EventCalendar> defaultCalendarForNewReminders() override;
    QList<CalendarEvent> events(const QDateTime &start, const QDateTime &end,
                                QStringList *unreadable = nullptr) override;
    std::optional<CalendarEvent> event(const QString &identifier) override;
    void saveEvent(CalendarEvent &event) override;
    void removeEvent(const QString &identifier) override;
    QString saveReminder(const NewReminder &reminder) override;
    void stop() override;

private:
    QList<EventCalendar> listCalendars(const Settings &settings);
    std::optional<EventCalendar> namedOrFirst(const Settings &settings, const QString &name);
    // Makes the folder of the first calendar, offered before it exists.
    void makeCalendarFolder(const Settings &settings, const EventCalendar &calendar);

    SettingsSource m_settings;
    std::atomic_bool m_stopped{false};
};
