#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The dates the model writes into calendar and reminder arguments, and the
// date of an event as the agent reads it back.
namespace CalendarDates {

// The whole text in one of these forms, else nothing. Dates and times must
// exist (no 13th month, no 25th hour); a time without an offset is the
// user's local time, a bare date its midnight; a local time the clocks skip
// is the instant they moved.
//   2025-03-14T09:30:00+01:00 (also +0100 or Z)  only with `withOffsetPattern`
//   2025-03-14T09:30:00   2025-03-14T09:30   2025-03-14 09:30   2025-03-14
// and last, an internet date-time with its zone: 2025-03-14T09:30:00Z or
// 2025-03-14T09:30:00+01:00 (no fractions of a second).
std::optional<QDateTime> parse(const QString &text, bool withOffsetPattern);

// Formats start dates as "ven. 14 mars 09:30" (French) or "Fri 14 Mar 09:30"
// (English) in the system's time zone. Made once per listing: the formatter
// is costly to set up.
class EventDateFormat
{
public:
    explicit EventDateFormat(bool english);
    ~EventDateFormat();
    EventDateFormat(const EventDateFormat &) = delete;
    EventDateFormat &operator=(const EventDateFormat &) = delete;

    QString format(const QDateTime &moment) const;

private:
    struct Private;
    Private *d;
};

} // namespace CalendarDates
