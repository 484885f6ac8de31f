#pragma once

#include "agent/CalendarSummary.h"

#include <functional>

class CalendarFolderAPI;
class UserDefaults;

// The calendars as the agent's first request describes them: the summary
// from the cache in `settings`, the rest from the calendar layer that
// `calendars` hands out, reached only when the agent asks.
class CalendarFolderSummary : public CalendarSummary
{
public:
    CalendarFolderSummary(UserDefaults &settings, std::function<CalendarFolderAPI &()> calendars);

    bool hasFullAccess() const override;
    std::optional<QString> calendarsSummary() const override;
    // Starts the refresh on a worker thread; the next conversation sees it.
    QCoro::Task<void> refreshCalendarsCache() override;

private:
    UserDefaults &m_settings;
    std::function<CalendarFolderAPI &()> m_calendars;
};
