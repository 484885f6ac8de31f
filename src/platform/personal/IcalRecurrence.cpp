#include "platform/personal/IcalRecurrence.h"

#include "platform/personal/IcalTimes.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <atomic>

Q_DECLARE_LOGGING_CATEGORY(lcEventStore)

namespace IcalRecurrence {

using namespace IcalTimes;

namespace {

// Bound the expansion of one repeating rule: the parser's answers asked for,
// steps of its frequency it may walk through (each costs it a few
// microseconds), and time.
constexpr int maxCallsPerRule = 100000;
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

QList<QDateTime> occurrenceStarts(icalcomponent *event, icalcomponent *root, const QDateTime &from, const QDateTime &to,
                                  const std::atomic_bool *stopped)
{
    icalproperty *startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    const TimeStyle style = styleOf(startProperty, root);
    const icaltimetype first = icalvalue_get_datetime(icalproperty_get_value(startProperty));
    const QDateTime firstStart = toDateTime(first, style);

    // The rules are read before any is expanded: a property walk of the event
    // (its UID for a log line) in the middle of the rules' own walk would send
    // that walk back to the first rule, for ever.
    QList<icalrecurrencetype> rules;
    for (icalproperty *ruleProperty = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); ruleProperty;
         ruleProperty = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY))
        rules.append(icalproperty_get_rrule(ruleProperty));

    QList<QDateTime> starts{firstStart};
    for (icalrecurrencetype rule : std::as_const(rules)) {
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
        // reach, whichever comes first. The parser walks up to that end inside
        // a single call when nothing matches, so the steps it may take are
        // bounded there, not only the occurrences it gives.
        icaltimetype limit = valueIn(to, style);
        const QDateTime stepsReach = asReading(seed).addSecs(step * maxStepsPerRule);
        bool stepsBound = false;
        if (stepsReach < asReading(limit)) {
            limit.year = stepsReach.date().year();
            limit.month = stepsReach.date().month();
            limit.day = stepsReach.date().day();
            limit.hour = stepsReach.time().hour();
            limit.minute = stepsReach.time().minute();
            limit.second = stepsReach.time().second();
            stepsBound = true;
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
            else
                stepsBound = false;
        }

        icalrecur_iterator *iterator = icalrecur_iterator_new(rule, seed);
        if (!iterator)
            continue;
        QDeadlineTimer deadline(expansionMilliseconds);
        bool cutShort = false;
        // Every call counts, those that give a start before the period too.
        for (int calls = 0;; ++calls) {
            if (stopped && stopped->load(std::memory_order_relaxed))
                break;
            if (calls >= maxCallsPerRule || deadline.hasExpired()) {
                cutShort = true;
                break;
            }
            icaltimetype next = icalrecur_iterator_next(iterator);
            if (icaltime_is_null_time(next)) {
                // The end of the steps allowed, not of the rule's count.
                cutShort = stepsBound && (rule.count == 0 || calls < rule.count);
                break;
            }
            next.zone = first.zone;
            next.is_date = first.is_date;
            const QDateTime start = toDateTime(next, style);
            if (!start.isValid() || start >= to)
                break;
            if (start >= from)
                starts.append(start);
        }
        icalrecur_iterator_free(iterator);
        if (cutShort)
            qCWarning(lcEventStore) << "the occurrences of a repeating event were cut short:" << icalcomponent_get_uid(event);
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
