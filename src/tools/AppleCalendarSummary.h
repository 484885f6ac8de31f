#pragma once

#include "agent/CalendarSummary.h"

#include <functional>

class AppleCalendarAPI;

// The calendars as the agent's first request describes them: read from the
// calendar layer that `calendars` hands out, reached only when the agent asks.
class AppleCalendarSummary : public CalendarSummary
{
public:
    explicit AppleCalendarSummary(std::function<AppleCalendarAPI &()> calendars);

    bool hasFullAccess() const override;
    std::optional<QString> calendarsSummary() const override;
    // Starts the refresh on a worker thread; the next conversation sees it.
    QCoro::Task<void> refreshCalendarsCache() override;

private:
    std::function<AppleCalendarAPI &()> m_calendars;
};
