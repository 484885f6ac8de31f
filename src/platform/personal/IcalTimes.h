#pragma once

#include <QByteArray>
#include <QDateTime>

#include <libical/ical.h>

// Times of iCalendar items as Tarnel reads and writes them: instants for the
// rest of Tarnel, and the form each item was written in (UTC, a named zone,
// a floating wall-clock reading, or a whole day) for what goes back into it.
namespace IcalTimes {

icaltimetype utcTime(const QDateTime &moment);

// How a time property is written.
struct TimeStyle
{
    icaltimezone *zone = nullptr; // a named zone other than UTC
    QByteArray tzid; // as the file spelled it
    bool floating = false;
    bool wholeDay = false;
};

// The style of a time property of the item whose calendar is `root` (which
// holds the zones the item defines).
TimeStyle styleOf(icalproperty *property, icalcomponent *root);
// Floating times and whole days are the user's own wall-clock reading; one the
// clocks skip is the instant they moved.
QDateTime toDateTime(icaltimetype value, const TimeStyle &style);
// The property's instant; invalid without a property.
QDateTime timeOf(icalproperty *property, icalcomponent *root);
// The moment as a value of that style: a whole day is the user's local day;
// a zoned value is the wall-clock reading of its zone, named by a TZID
// parameter rather than by the value itself (which would be written as UTC).
icaltimetype valueIn(const QDateTime &moment, const TimeStyle &style);
// A new property of that kind holding the moment in that style.
icalproperty *timeProperty(icalproperty_kind kind, const QDateTime &moment, const TimeStyle &style);

} // namespace IcalTimes
