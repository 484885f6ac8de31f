#pragma once

#include "agent/CalendarSummary.h"

#include <functional>

class CalendarFolderAPI;

// The calendars as the agent's first request describes them: read from the
// calendar layer that `calendars` hands out, reached only when the agent asks.
class CalendarFolderSummary : public CalendarSummary
{
public:
    explicit CalendarFolderSummary(std::function<CalendarFolderAPI &()> calendars);

    bool hasFullAccess() const override;
    std::optional<QString> calendarsSummary() const override;
    // Starts the refresh on a worker thread; the next conversation sees it.
    QCoro::Task<void> refreshCalendarsCache() override;

private:
    std::function<CalendarFolderAPI &()> m_calendars;
};
