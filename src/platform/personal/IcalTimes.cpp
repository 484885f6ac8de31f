/*
 * Converts between libical time values and QDateTime instants. styleOf records how a property was
 * written: UTC, a named zone, floating, or a whole day. toDateTime and timeOf use that style to
 * turn a value into an instant. valueIn and timeProperty go the other way, so a time read with a
 * style can be written back in the same form. Zones are looked up first among those the item's
 * calendar defines, then among libical's built-in zones.
 */
#include "platform/personal/IcalTimes.h"

#include "platform/personal/LocalWallClock.h"

namespace IcalTimes {

icaltimetype utcTime(const QDateTime &moment)
{
    return icaltime_from_timet_with_zone(moment.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
}

TimeStyle styleOf(icalproperty *property, icalcomponent *root)
{
    TimeStyle style;
    if (!property)
        return style;
    const icaltimetype value = icalvalue_get_datetime(icalproperty_get_value(property));
    // A date value is a whole day, and any TZID on it is not read.
    if (value.is_date) {
        style.wholeDay = true;
        return style;
    }
    // A UTC value keeps the default style: no zone, not floating, not a whole day.
    if (icaltime_is_utc(value))
        return style;
    icalparameter *parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    const char *tzid = parameter ? icalparameter_get_tzid(parameter) : nullptr;
    if (!tzid) {
        style.floating = true;
        return style;
    }
    style.tzid = tzid;
    style.zone = icalcomponent_get_timezone(root, tzid);
    if (!style.zone)
        style.zone = icaltimezone_get_builtin_timezone(tzid);
    if (!style.zone)
        style.zone = icaltimezone_get_builtin_timezone_from_tzid(tzid);
    // A zone nobody can look up: its times are read as the user's own.
    if (!style.zone)
        style.floating = true;
    return style;
}

QDateTime toDateTime(icaltimetype value, const TimeStyle &style)
{
    if (icaltime_is_null_time(value))
        return {};
    // A UTC value is read as UTC whatever style is passed.
    if (icaltime_is_utc(value))
        return QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(value, icaltimezone_get_utc_timezone()), Qt::UTC);
    // A whole day falls through even when the style has a zone, and becomes local midnight.
    if (!value.is_date && style.zone)
        return QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(value, style.zone), Qt::UTC);
    // Floating times and whole days are the user's own wall-clock reading.
    const QTime time = value.is_date ? QTime(0, 0) : QTime(value.hour, value.minute, value.second);
    return localWallClock(QDate(value.year, value.month, value.day), time);
}

QDateTime timeOf(icalproperty *property, icalcomponent *root)
{
    if (!property)
        return {};
    return toDateTime(icalvalue_get_datetime(icalproperty_get_value(property)), styleOf(property, root));
}

icaltimetype valueIn(const QDateTime &moment, const TimeStyle &style)
{
    icaltimetype value;
    if (style.wholeDay) {
        // The user's local date is used. 23:30 UTC on the 9th, at UTC+2, is the 10th.
        const QDate day = moment.toLocalTime().date();
        value = icaltime_null_date();
        value.year = day.year();
        value.month = day.month();
        value.day = day.day();
    } else if (style.zone) {
        value = icaltime_from_timet_with_zone(moment.toSecsSinceEpoch(), 0, style.zone);
        // Clearing the zone leaves a bare wall-clock reading. timeProperty names the zone with a
        // TZID parameter.
        value.zone = nullptr;
    } else if (style.floating) {
        const QDateTime local = moment.toLocalTime();
        value = icaltime_null_time();
        value.year = local.date().year();
        value.month = local.date().month();
        value.day = local.date().day();
        value.hour = local.time().hour();
        value.minute = local.time().minute();
        value.second = local.time().second();
    } else {
        // A style with no zone, not floating and not a whole day is UTC.
        value = utcTime(moment);
    }
    return value;
}

icalproperty *timeProperty(icalproperty_kind kind, const QDateTime &moment, const TimeStyle &style)
{
    const icaltimetype value = valueIn(moment, style);
    icalproperty *property = icalproperty_new(kind);
    icalproperty_set_value(property, value.is_date ? icalvalue_new_date(value) : icalvalue_new_datetime(value));
    // The TZID is written as the file spelled it, even when the zone was found among the
    // built-ins.
    if (style.zone && !style.wholeDay)
        icalproperty_set_parameter(property, icalparameter_new_tzid(style.tzid.constData()));
    return property;
}

} // namespace IcalTimes
