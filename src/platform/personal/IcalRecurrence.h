#pragma once

#include <QDateTime>
#include <QList>

#include <atomic>

#include <libical/ical.h>

// The occurrences of repeating events (VEVENT with RRULE or RDATE).
namespace IcalRecurrence {

bool isRepeating(icalcomponent *event);

// The starts of every occurrence of a repeating event from `from` up to
// `to` (the first start always), from its rules and extra dates, less its
// excluded dates. The expansion of each rule is bounded in the parser's
// steps and in time, whatever its frequency and parts: a rule that can never
// match (every hour of 30 February) or that repeats every second would
// otherwise keep the parser busy for centuries of steps. What a bound cuts
// short is left out, and the event is logged. Once `stopped` is set, the
// expansion ends at its next step, with what it found.
QList<QDateTime> occurrenceStarts(icalcomponent *event, icalcomponent *root, const QDateTime &from, const QDateTime &to,
                                  const std::atomic_bool *stopped = nullptr);

} // namespace IcalRecurrence
