#include "tools/CalendarAccess.h"

#include "core/UserDefaults.h"

UserDefaultsCalendarAccess::UserDefaultsCalendarAccess(UserDefaults &defaults)
    : m_defaults(defaults)
{
}

int UserDefaultsCalendarAccess::eventsAuthorizationStatus() const
{
    return int(m_defaults.integerValue(QString::fromLatin1(statusKey)));
}
