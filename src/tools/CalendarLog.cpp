#include "tools/CalendarLog.h"

Q_LOGGING_CATEGORY(lcCalendarTools, "tarnel.tools.calendar", QtInfoMsg)
