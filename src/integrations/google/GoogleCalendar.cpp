// The calendar operations of GoogleAPI and the date reading and writing
// they need.
#include "integrations/google/GoogleAPI.h"

#include "integrations/oauth/GoogleOAuth.h"
#include "integrations/common/JsonRead.h"
#include "core/Localization.h"
#include "integrations/oauth/RefreshRetry.h"
#include "integrations/common/ServiceErrors.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

// The events collection of the primary calendar, used by listEvents and createEvent; a single
// event's address is built by eventAddress.
const QString kEventsPath = QStringLiteral("/calendar/v3/calendars/primary/events");

// A date-time written with an offset from UTC, as Google and the model
// write it ("2025-03-01T10:00:00Z", "2025-03-01T10:00:00.250+01:00").
std::optional<QDateTime> parseInternetDateTime(const QString &text, bool withFraction)
{
    // Both expressions capture the same groups: 7 the fraction (an empty group in the plain one
    // keeps the numbering), 8 "Z" or the whole offset, 9 its sign, 10 and 11 its hours and
    // minutes.
    static const QRegularExpression plain(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})()(Z|([+-])(\\d{2}):(\\d{2}))$"));
    static const QRegularExpression fractional(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})\\.(\\d+)(Z|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch match = (withFraction ? fractional : plain).match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    int milliseconds = 0;
    if (withFraction)
        milliseconds = QStringView(match.captured(7)).left(3).toString().leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), milliseconds);
    // The regex checks only digit counts, so values such as 2025-02-30 or 24:00:00 are caught here
    // as invalid.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (match.captured(8) != QLatin1String("Z")) {
        const int hours = match.captured(10).toInt();
        const int minutes = match.captured(11).toInt();
        // An offset such as "+24:00" or "+01:60" is refused rather than wrapped.
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    // The wall time is taken as UTC and the offset subtracted: 10:00+01:00 (offset 3600) becomes
    // 09:00Z, and 10:00-05:00 (offset -18000) becomes 15:00Z.
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

// The patterns read in the system zone, tried in this order; a pattern with
// a numeric offset ("+0100") is read at that offset instead.
struct LocalPattern
{
    QRegularExpression expression;
    bool hasSeconds;
    // False only for the bare date, which is read as midnight.
    bool hasTime;
    // Set only for the first pattern, where groups 7 to 9 hold the sign, hours and minutes of an
    // offset written without a colon.
    bool hasOffset;
};

const QList<LocalPattern> &localPatterns()
{
    // Every expression is anchored at both ends and no two accept the same text, so at most one
    // can match; the order only matters for which pattern a caller skips.
    static const QList<LocalPattern> patterns = {
        {QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})([+-])(\\d{2})(\\d{2})$")),
         true, true, true},
        {QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})$")), true, true, false},
        {QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2})$")), false, true, false},
        {QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})$")), true, true, false},
        {QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2})$")), false, true, false},
        {QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$")), false, false, false},
    };
    return patterns;
}

// `offsetAllowed` false: only the zone-less local forms.
std::optional<QDateTime> parseLocalDateTime(const QString &text, bool offsetAllowed)
{
    for (const LocalPattern &pattern : localPatterns()) {
        // offsetAt passes false so that only zone-less text gets the system zone's offset for its
        // date.
        if (pattern.hasOffset && !offsetAllowed)
            continue;
        const QRegularExpressionMatch match = pattern.expression.match(text);
        if (!match.hasMatch())
            continue;
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        QTime time(0, 0);
        if (pattern.hasTime)
            time = QTime(match.captured(4).toInt(), match.captured(5).toInt(),
                         pattern.hasSeconds ? match.captured(6).toInt() : 0);
        // An impossible date or time ends the search at once, since no later pattern could match
        // the same text.
        if (!date.isValid() || !time.isValid())
            return std::nullopt;
        if (pattern.hasOffset) {
            const int hours = match.captured(8).toInt();
            const int minutes = match.captured(9).toInt();
            if (hours > 23 || minutes > 59)
                return std::nullopt;
            const int offset = (hours * 3600 + minutes * 60) * (match.captured(7) == QLatin1String("-") ? -1 : 1);
            // Same arithmetic as for internet date-times: "2025-03-01T10:00:00+0100" becomes
            // 09:00Z.
            return QDateTime(date, time, Qt::UTC).addSecs(-offset);
        }
        const QDateTime local(date, time, QTimeZone::systemTimeZone());
        // A local date-time that the system zone cannot represent is refused rather than returned.
        if (!local.isValid())
            return std::nullopt;
        return local;
    }
    return std::nullopt;
}

QString formatOffset(int seconds)
{
    // Whole minutes only, the sign kept apart: 3600 gives "+01:00", -18000 gives "-05:00", 19800
    // gives "+05:30", and 0 gives "+00:00".
    const int absolute = std::abs(seconds);
    return QStringLiteral("%1%2:%3")
        .arg(seconds >= 0 ? QLatin1Char('+') : QLatin1Char('-'))
        .arg(absolute / 3600, 2, 10, QLatin1Char('0'))
        .arg((absolute % 3600) / 60, 2, 10, QLatin1Char('0'));
}

QString utcText(const QDateTime &instant)
{
    // Always the UTC form with a "Z", for example "2025-03-01T09:00:00Z", whatever the zone of the
    // instant.
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

} // namespace

std::optional<QDateTime> GoogleAPI::parseDate(const std::optional<QString> &text)
{
    // An absent or empty text gives nothing, and listEvents then falls back to its defaults.
    if (!text || text->isEmpty())
        return std::nullopt;
    // Forms with a colon offset are tried first, without a fraction and then with one; the local
    // forms come last and still accept an offset written without a colon.
    if (std::optional<QDateTime> instant = parseInternetDateTime(*text, false))
        return instant;
    if (std::optional<QDateTime> instant = parseInternetDateTime(*text, true))
        return instant;
    return parseLocalDateTime(*text, true);
}

QString GoogleAPI::formatEventDate(const QString &text)
{
    // Only date-times that carry an offset are reformatted; an all-day date such as "2025-03-01"
    // or a "?" is returned as it came.
    std::optional<QDateTime> instant = parseInternetDateTime(text, true);
    if (!instant)
        instant = parseInternetDateTime(text, false);
    if (!instant)
        return text;
    // French whatever the app's language: the model reads these lines and
    // the user hears them.
    static const QLocale french(QLocale::French, QLocale::France);
    // Shown in the system zone, so 09:00Z is read out as 10:00 where the zone is one hour ahead.
    return french.toString(instant->toTimeZone(QTimeZone::systemTimeZone()), QStringLiteral("ddd d MMM HH:mm"));
}

QString GoogleAPI::localUTCOffset() const
{
    // Uses now(), so a clock set in Options also fixes which offset is reported.
    return formatOffset(QTimeZone::systemTimeZone().offsetFromUtc(now()));
}

QString GoogleAPI::offsetAt(const QString &localDateTime) const
{
    // Offsets are excluded: only a zone-less text picks the offset of its own date, while anything
    // else falls back to the offset of now.
    const std::optional<QDateTime> local = parseLocalDateTime(localDateTime, false);
    if (!local)
        return localUTCOffset();
    return formatOffset(QTimeZone::systemTimeZone().offsetFromUtc(*local));
}

bool GoogleAPI::hasTimeZone(const QString &text)
{
    // A negative offset counts only as "-hh:mm" after a "T", because the hyphens inside the date
    // would otherwise match.
    static const QRegularExpression offsetAtEnd(QStringLiteral("T.+[+-]\\d{2}:\\d{2}$"));
    // "2025-03-01T10:00Z" and "2025-03-01T10:00+01:00" count as zoned, as does any text holding a
    // "+"; "2025-03-01T10:00" does not.
    return text.endsWith(QLatin1Char('Z')) || text.contains(QLatin1Char('+')) || offsetAtEnd.match(text).hasMatch();
}

QString GoogleAPI::formatEventLine(int index, const QJsonObject &event)
{
    // A missing or non-text title becomes the placeholder given here.
    const QString title = JsonRead::text(event, QStringLiteral("summary"), QStringLiteral("(sans titre)"));
    QString start = QStringLiteral("?");
    // A timed event's dateTime is preferred, then an all-day event's date; with neither the start
    // stays "?".
    if (const std::optional<QJsonObject> startObject = JsonRead::optionalObject(event, QStringLiteral("start"))) {
        if (const std::optional<QString> dateTime = JsonRead::optionalText(*startObject, QStringLiteral("dateTime")))
            start = *dateTime;
        else if (const std::optional<QString> date = JsonRead::optionalText(*startObject, QStringLiteral("date")))
            start = *date;
    }
    // The index is shown one-based, giving lines such as "1. Title — sam. 1 mars 10:00 (Place)
    // [id:…]".
    QString line = QString::number(index + 1) + QStringLiteral(". ") + title + QStringLiteral(" — ")
        + formatEventDate(start);
    if (const std::optional<QString> location = JsonRead::optionalText(event, QStringLiteral("location")))
        line += QStringLiteral(" (") + *location + QLatin1Char(')');
    // The event's identifier is written into the line so that it can be handed back to
    // updateEvent.
    line += QStringLiteral(" [id:") + JsonRead::text(event, QStringLiteral("id")) + QLatin1Char(']');
    return line;
}

QCoro::Task<QString> GoogleAPI::listEvents(std::optional<QString> timeMin, std::optional<QString> timeMax,
                                           qint64 maxResults) const
{
    // A missing or unreadable lower bound means now.
    const QDateTime lower = parseDate(timeMin).value_or(now());
    // A day from the lower bound, not from now: a range that starts next
    // week must not end before it starts.
    const QDateTime upper = parseDate(timeMax).value_or(lower.addSecs(86400));
    // Both bounds are sent in UTC and encoded, so the "+" of any offset never reaches the query
    // unescaped.
    const QString query = QStringLiteral("timeMin=") + encodeQueryValue(utcText(lower)) + QStringLiteral("&timeMax=")
        + encodeQueryValue(utcText(upper)) + QStringLiteral("&maxResults=") + QString::number(maxResults)
        + QStringLiteral("&singleEvents=true&orderBy=startTime");
    const QJsonObject answer = co_await get(address(Endpoints::Service::Google, kEventsPath, query));

    const QJsonValue items = answer.value(QStringLiteral("items"));
    // items must be an array holding objects only; a missing items or a single non-object entry
    // gives the no-event text instead of a partial list, while an empty array gives the period
    // text.
    bool allObjects = items.isArray();
    for (const QJsonValue &item : items.toArray())
        allObjects = allObjects && item.isObject();
    if (!allObjects)
        co_return L(QStringLiteral("api_no_event"));
    const QJsonArray events = items.toArray();
    if (events.isEmpty())
        co_return L(QStringLiteral("api_no_event_period"));
    QStringList lines;
    for (qsizetype i = 0; i < events.size(); ++i)
        lines << formatEventLine(int(i), events.at(i).toObject());
    co_return lines.join(QLatin1Char('\n'));
}

QCoro::Task<QString> GoogleAPI::createEvent(QString summary, QString start, QString end,
                                            std::optional<QString> description, std::optional<QString> location,
                                            std::optional<QStringList> attendees) const
{
    // The system zone's identifier goes with both times, next to the offset written into each.
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    // A zone-less time gets the offset of its own date: an event asked for
    // 10:00 in July is at 10:00 summer time even when asked in winter.
    const QString startText = hasTimeZone(start) ? start : start + offsetAt(start);
    const QString endText = hasTimeZone(end) ? end : end + offsetAt(end);

    QJsonObject body{
        {QStringLiteral("summary"), summary},
        {QStringLiteral("start"), QJsonObject{{QStringLiteral("dateTime"), startText}, {QStringLiteral("timeZone"), zone}}},
        {QStringLiteral("end"), QJsonObject{{QStringLiteral("dateTime"), endText}, {QStringLiteral("timeZone"), zone}}},
    };
    if (description)
        body.insert(QStringLiteral("description"), *description);
    if (location)
        body.insert(QStringLiteral("location"), *location);
    // Attendees that are present but empty still send an empty list.
    if (attendees) {
        QJsonArray list;
        for (const QString &email : *attendees)
            list.append(QJsonObject{{QStringLiteral("email"), email}});
        body.insert(QStringLiteral("attendees"), list);
    }
    const QJsonObject answer = co_await post(address(Endpoints::Service::Google, kEventsPath), body);
    // The confirmation names the identifier Google gave the new event, read from the answer.
    co_return QStringLiteral("Evenement cree : ") + summary + QStringLiteral(" [id:")
        + JsonRead::text(answer, QStringLiteral("id")) + QLatin1Char(']');
}

QCoro::Task<QString> GoogleAPI::patchEvent(QString eventId, QJsonObject fields) const
{
    // The answer's object is dropped; a failure arrives only as a thrown error.
    co_await patch(eventAddress(eventId), std::move(fields));
    co_return QStringLiteral("Evenement mis a jour");
}

QCoro::Task<QString> GoogleAPI::updateEvent(QString eventId, QJsonObject fields) const
{
    // Made apart from the await, for the reason given with the tools'
    // renewal (GoogleTools.cpp).
    QCoro::Task<QString> attempts =
        withGoogleRenewal<QString>([this, &eventId, &fields]() { return patchEvent(eventId, fields); }, oauth());
    co_return co_await std::move(attempts);
}
