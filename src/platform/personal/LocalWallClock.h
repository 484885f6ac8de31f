#pragma once

#include <QDateTime>

// The instant a wall-clock reading of the user's zone names. A reading that
// the clocks skip (the hour lost when summer time begins) is read as the
// first reading after the gap, the instant the clocks moved: 02:30 on the
// night they go from 02:00 to 03:00 is 03:00.
inline QDateTime localWallClock(const QDate &date, const QTime &time)
{
    QDateTime moment(date, time, Qt::LocalTime);
    if (moment.isValid() || !date.isValid() || !time.isValid())
        return moment;
    // Gaps last a few hours at most; step through the reading minute by minute.
    const QDateTime reading(date, QTime(time.hour(), time.minute()), Qt::UTC);
    for (int minutes = 1; minutes <= 24 * 60; ++minutes) {
        const QDateTime later = reading.addSecs(minutes * 60);
        moment = QDateTime(later.date(), later.time(), Qt::LocalTime);
        if (moment.isValid())
            return moment;
    }
    return {};
}
