#include "platform/personal/IcalRecurrence.h"

#include "platform/personal/IcalTimes.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcEventStore)

namespace IcalRecurrence {

using namespace IcalTimes;

namespace {

// Bound the expansion of one repeating rule: occurrences given, steps of its
// frequency tried (each costs the parser a few microseconds), and time.
constexpr int maxOccurrencesPerRule = 100000;
constexpr qint64 maxStepsPerRule = 100000;
constexpr int expansionMilliseconds = 250;

// Seconds from one step of the rule to the next, at most.
qint64 stepSeconds(const icalrecurrencetype &rule)
{
    qint64 unit = 366 * 86400;
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
        unit = 1;
        break;
    case ICAL_MINUTELY_RECURRENCE:
        unit = 60;
        break;
    case ICAL_HOURLY_RECURRENCE:
        unit = 3600;
        break;
    case ICAL_DAILY_RECURRENCE:
        unit = 86400;
        break;
    case ICAL_WEEKLY_RECURRENCE:
        unit = 7 * 86400;
        break;
    case ICAL_MONTHLY_RECURRENCE:
        unit = 31 * 86400;
        break;
    default:
        break;
    }
    return unit * std::max<qint64>(rule.interval, 1);
}

// A wall-clock reading as a count of seconds, for arithmetic in the frame the
// rule steps through.
QDateTime asReading(icaltimetype value)
{
    return QDateTime(QDate(value.year, value.month, value.day),
                     value.is_date ? QTime(0, 0) : QTime(value.hour, value.minute, value.second), Qt::UTC);
}

} // namespace

QList<QDateTime> occurrenceStarts(icalcomponent *event, icalcomponent *root, const QDateTime &from, const QDateTime &to)
{
    icalproperty *startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    const TimeStyle style = styleOf(startProperty, root);
    const icaltimetype first = icalvalue_get_datetime(icalproperty_get_value(startProperty));
    const QDateTime firstStart = toDateTime(first, style);

    QList<QDateTime> starts{firstStart};
    for (icalproperty *ruleProperty = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); ruleProperty;
         ruleProperty = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype rule = icalproperty_get_rrule(ruleProperty);
        const qint64 step = stepSeconds(rule);
        // The rule steps through wall-clock readings of the event's frame.
        icaltimetype seed = first;
        // Without a count, steps before the period change nothing: a rule of
        // less than a day starts a whole number of steps short of it.
        if (rule.count == 0 && step < 86400 && from > firstStart) {
            const qint64 behind = asReading(seed).secsTo(asReading(valueIn(from, style))) - step;
            if (behind > 0) {
                const qint64 skipped = behind / step * step;
                icaltime_adjust(&seed, int(skipped / 86400), 0, 0, int(skipped % 86400));
            }
        }
        // The rule's own end, or the period's, or as far as the steps allowed
        // reach, whichever comes first.
        icaltimetype limit = valueIn(to, style);
        const QDateTime stepsReach = asReading(seed).addSecs(step * maxStepsPerRule);
        if (stepsReach < asReading(limit)) {
            limit.year = stepsReach.date().year();
            limit.month = stepsReach.date().month();
            limit.day = stepsReach.date().day();
            limit.hour = stepsReach.time().hour();
            limit.minute = stepsReach.time().minute();
            limit.second = stepsReach.time().second();
        }
        limit.zone = first.zone;
        limit.is_date = first.is_date;
        if (icaltime_is_null_time(rule.until)) {
            rule.until = limit;
        } else {
            icaltimetype own = rule.until;
            const QDateTime ownEnd = toDateTime(own, icaltime_is_utc(own) ? TimeStyle{} : style);
            if (!ownEnd.isValid() || toDateTime(limit, style) < ownEnd)
                rule.until = limit;
        }

        icalrecur_iterator *iterator = icalrecur_iterator_new(rule, seed);
        if (!iterator)
            continue;
        QDeadlineTimer deadline(expansionMilliseconds);
        for (int count = 0;; ++count) {
            if (count >= maxOccurrencesPerRule || deadline.hasExpired()) {
                qCWarning(lcEventStore) << "the occurrences of a repeating event were cut short:" << icalcomponent_get_uid(event);
                break;
            }
            icaltimetype next = icalrecur_iterator_next(iterator);
            if (icaltime_is_null_time(next))
                break;
            next.zone = first.zone;
            next.is_date = first.is_date;
            const QDateTime start = toDateTime(next, style);
            if (!start.isValid() || start >= to)
                break;
            if (start >= from)
                starts.append(start);
        }
        icalrecur_iterator_free(iterator);
    }
    for (icalproperty *extra = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); extra;
         extra = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = icalproperty_get_rdate(extra);
        const icaltimetype time = icaltime_is_null_time(value.time) ? value.period.start : value.time;
        const QDateTime start = toDateTime(time, styleOf(extra, root));
        if (start.isValid())
            starts.append(start);
    }

    QSet<qint64> excluded;
    for (icalproperty *exclusion = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); exclusion;
         exclusion = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY))
        excluded.insert(timeOf(exclusion, root).toMSecsSinceEpoch());

    QList<QDateTime> result;
    QSet<qint64> seen;
    for (const QDateTime &start : std::as_const(starts)) {
        const qint64 key = start.toMSecsSinceEpoch();
        if (excluded.contains(key) || seen.contains(key))
            continue;
        seen.insert(key);
        result.append(start);
    }
    return result;
}

bool isRepeating(icalcomponent *event)
{
    return icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY)
        || icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY);
}

} // namespace IcalRecurrence
