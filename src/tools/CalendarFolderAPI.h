#pragma once

#include "tools/CalendarAccess.h"
#include "platform/personal/EventStore.h"
#include "platform/personal/VdirEventStore.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class UserDefaults;

// One calendar as the conversation preamble names it; kept in user defaults.
struct CalendarCacheItem
{
    QString id;
    QString title;
    bool isDefault = false;

    QJsonObject toJson() const;
    // Nothing unless all three members are there with their types.
    static std::optional<CalendarCacheItem> fromJson(const QJsonValue &value);
};

// The agent's one way to the user's calendars: whether access is granted,
// the cached list of calendars for the conversation preamble, the listing and
// removal of events, the lookup of a calendar by name and the reading of the
// dates the model writes. The calendar tools do their work through it.
//
// Texts it returns are for the model. Work that touches the files runs on a
// worker thread; the rest runs on the caller's thread. Made on first use,
// never at launch.
class CalendarFolderAPI
{
public:
    static constexpr const char *cacheKey = "apple_calendars_cache";
    // Where the calendars live: a folder of calendar folders; a relative path
    // is taken inside Tarnel's data folder.
    static constexpr const char *foldersKey = "calendars_folder";
    static constexpr const char *defaultFolders = "calendars";
    // A calendar's folder name or title; absent: the first calendar.
    static constexpr const char *defaultCalendarKey = "default_calendar";
    static constexpr const char *remindersListKey = "reminders_list";

    // The store's settings from the user's defaults, read at each store call.
    static VdirEventStore::Settings storeSettings(UserDefaults &defaults);
    // A store over the user's calendar folders.
    static std::shared_ptr<EventStore> makeStore(UserDefaults &defaults);

    CalendarFolderAPI(std::shared_ptr<EventStore> store, std::shared_ptr<const CalendarAccess> access,
                     UserDefaults &defaults);
    // Stops the store's listings before it waits for its workers, so that a
    // quit waits on no expansion of a repeating event.
    virtual ~CalendarFolderAPI();
    CalendarFolderAPI(const CalendarFolderAPI &) = delete;
    CalendarFolderAPI &operator=(const CalendarFolderAPI &) = delete;

    const std::shared_ptr<EventStore> &store() const { return m_store; }
    const std::shared_ptr<const CalendarAccess> &access() const { return m_access; }
    // Where the calendar work runs (CalendarWorker): the store's files are
    // read and written there, off the main thread. The layer waits for it
    // before it goes.
    QThreadPool &workers() { return m_workers; }
    // The consent's status, read afresh; only CalendarAccess::fullAccess lets
    // the tools in.
    int authorizationStatus() const;
    bool hasFullAccess() const;

    // Rewrites the cached calendar list when access is granted; otherwise
    // leaves it as it was. Never fails. Reads the calendar folders: call it
    // off the main thread (refreshCalendarsCacheInBackground()).
    virtual void refreshCalendarsCache();
    // The first calendar whose title equals `name` ignoring letter case.
    virtual std::optional<EventCalendar> calendar(const QString &name) const;
    // At most `limit` events of the period, earliest first, one numbered line
    // each. Throws CalendarFolderError without access.
    virtual QCoro::Task<QString> eventsText(QDateTime start, QDateTime end, int limit);
    // Throws CalendarFolderError without access, EventStoreError when the
    // store refuses.
    virtual QCoro::Task<QString> deleteEvent(QString identifier);
    virtual std::optional<QDateTime> parseDate(const QString &text) const;

    // The preamble's text naming the calendars of the last refresh; nothing
    // when none is cached. Reads only the cache.
    static std::optional<QString> calendarsSummary(UserDefaults &defaults);

    // refreshCalendarsCache() on one of workers(); nobody waits for it but
    // the destructor.
    void refreshCalendarsCacheInBackground();

private:
    std::shared_ptr<EventStore> m_store;
    std::shared_ptr<const CalendarAccess> m_access;
    UserDefaults &m_defaults;
    // Last, so work still running (a refresh, a tool's) ends before the
    // rest goes.
    QThreadPool m_workers;
};
