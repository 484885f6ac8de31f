#pragma once

#include <QDateTime>
#include <QList>

#include <libical/ical.h>

// The occurrences of repeating events (VEVENT with RRULE or RDATE).
namespace IcalRecurrence {

bool isRepeating(icalcomponent *event);

// The starts of every occurrence of a repeating event from `from` up to
// `to` (the first start always), from its rules and extra dates, less its
// excluded dates. The expansion of each rule is bounded in steps and in time:
// a rule that can never match (every hour of 30 February) would otherwise
// make the parser step through centuries. What a bound cuts short is left out.
QList<QDateTime> occurrenceStarts(icalcomponent *event, icalcomponent *root, const QDateTime &from, const QDateTime &to);

} // namespace IcalRecurrence
