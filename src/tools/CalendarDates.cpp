#include "tools/CalendarDates.h"

#include "platform/personal/LocalWallClock.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace CalendarDates {
namespace {

struct Pattern
{
    QRegularExpression expression;
    bool offset; // the last group is a zone designator
};

// Captures: year, month, day, then hour, minute, second when present, then
// the zone designator.
const Pattern &offsetPattern()
{
    static const Pattern pattern{
        QRegularExpression(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(Z|[+-]\d{2}:?\d{2})$)")),
        true};
    return pattern;
}

const QList<Pattern> &localPatterns()
{
    static const QList<Pattern> patterns{
        {QRegularExpression(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$)")), false},
        {QRegularExpression(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$)")), false},
        {QRegularExpression(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2})$)")), false},
        {QRegularExpression(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})$)")), false},
    };
    return patterns;
}

const Pattern &internetPattern()
{
    static const Pattern pattern{
        QRegularExpression(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(Z|[+-]\d{2}:\d{2})$)")),
        true};
    return pattern;
}

// Seconds east of UTC, or nothing for an impossible offset.
std::optional<int> offsetSeconds(const QString &designator)
{
    if (designator == QLatin1String("Z"))
        return 0;
    QString digits = designator.mid(1);
    digits.remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.mid(2).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    return designator.startsWith(QLatin1Char('-')) ? -seconds : seconds;
}

std::optional<QDateTime> read(const Pattern &pattern, const QString &text)
{
    const QRegularExpressionMatch match = pattern.expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int captures = match.lastCapturedIndex() - (pattern.offset ? 1 : 0);
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(captures >= 4 ? match.captured(4).toInt() : 0, captures >= 5 ? match.captured(5).toInt() : 0,
                     captures >= 6 ? match.captured(6).toInt() : 0);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    if (!pattern.offset)
        return localWallClock(date, time);
    const std::optional<int> offset = offsetSeconds(match.captured(match.lastCapturedIndex()));
    if (!offset)
        return std::nullopt;
    return QDateTime(date, time, Qt::OffsetFromUTC, *offset).toUTC();
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

std::optional<QDateTime> parse(const QString &text, bool withOffsetPattern)
{
    if (text.isEmpty())
        return std::nullopt;
    if (withOffsetPattern) {
        if (auto date = read(offsetPattern(), text))
            return date;
    }
    for (const Pattern &pattern : localPatterns()) {
        if (auto date = read(pattern, text))
            return date;
    }
    return read(internetPattern(), text);
}

struct EventDateFormat::Private
{
    std::unique_ptr<icu::SimpleDateFormat> format;
};

EventDateFormat::EventDateFormat(bool english)
    : d(new Private)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(english ? "en_US" : "fr_FR");
    d->format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8("EEE d MMM HH:mm"), locale, status);
    if (U_FAILURE(status)) {
        d->format.reset();
        return;
    }
    // The zone Qt takes as the system's, so the listed times agree with the
    // ones the tools read.
    const QByteArray zoneId = QTimeZone::systemTimeZoneId();
    icu::TimeZone *zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData()));
    if (*zone == icu::TimeZone::getUnknown()) {
        delete zone;
        zone = icu::TimeZone::createDefault();
    }
    d->format->adoptTimeZone(zone);
}

EventDateFormat::~EventDateFormat()
{
    delete d;
}

QString EventDateFormat::format(const QDateTime &moment) const
{
    if (!moment.isValid())
        return QString();
    if (!d->format)
        return moment.toLocalTime().toString(QStringLiteral("ddd d MMM HH:mm"));
    icu::UnicodeString text;
    d->format->format(UDate(moment.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

} // namespace CalendarDates
