#include "tools/CalendarFolderSummary.h"

#include "tools/CalendarFolderAPI.h"

CalendarFolderSummary::CalendarFolderSummary(UserDefaults &settings, std::function<CalendarFolderAPI &()> calendars)
    : m_settings(settings)
    , m_calendars(std::move(calendars))
{
}

bool CalendarFolderSummary::hasFullAccess() const
{
    return m_calendars().hasFullAccess();
}

std::optional<QString> CalendarFolderSummary::calendarsSummary() const
{
    return CalendarFolderAPI::calendarsSummary(m_settings);
}

QCoro::Task<void> CalendarFolderSummary::refreshCalendarsCache()
{
    m_calendars().refreshCalendarsCacheInBackground();
    co_return;
}
