#include "tools/AppleCalendarSummary.h"

#include "tools/AppleCalendarAPI.h"

AppleCalendarSummary::AppleCalendarSummary(std::function<AppleCalendarAPI &()> calendars)
    : m_calendars(std::move(calendars))
{
}

bool AppleCalendarSummary::hasFullAccess() const
{
    return m_calendars().hasFullAccess();
}

std::optional<QString> AppleCalendarSummary::calendarsSummary() const
{
    return AppleCalendarAPI::calendarsSummary();
}

QCoro::Task<void> AppleCalendarSummary::refreshCalendarsCache()
{
    m_calendars().refreshCalendarsCacheInBackground();
    co_return;
}
