#include "agent/UserContext.h"

#include "agent/AgentLog.h"
#include "agent/AgentProxy.h"

#include "core/DatabaseManager.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace UserContext {
namespace {

struct Span
{
    qint64 count;
    URelativeDateTimeUnit unit;
};

// The largest unit in which `later` lies at least one whole unit after
// `earlier`, counted on the calendar (local time) for days and above.
Span largestSpan(const QDateTime &earlier, const QDateTime &later)
{
    const QDateTime from = earlier.toLocalTime();
    const QDateTime to = later.toLocalTime();
    int months = (to.date().year() - from.date().year()) * 12 + to.date().month() - from.date().month();
    if (months > 0 && from.addMonths(months) > to)
        --months;
    if (months >= 12)
        return {months / 12, UDAT_REL_UNIT_YEAR};
    if (months >= 1)
        return {months, UDAT_REL_UNIT_MONTH};
    qint64 days = from.date().daysTo(to.date());
    if (days > 0 && from.addDays(days) > to)
        --days;
    if (days >= 7)
        return {days / 7, UDAT_REL_UNIT_WEEK};
    if (days >= 1)
        return {days, UDAT_REL_UNIT_DAY};
    const qint64 seconds = from.secsTo(to);
    if (seconds >= 3600)
        return {seconds / 3600, UDAT_REL_UNIT_HOUR};
    if (seconds >= 60)
        return {seconds / 60, UDAT_REL_UNIT_MINUTE};
    return {seconds, UDAT_REL_UNIT_SECOND};
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

QString relativeDate(const QDateTime &date, const QDateTime &now, const QLocale &locale)
{
    const bool past = date <= now;
    const Span span = past ? largestSpan(date, now) : largestSpan(now, date);

    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    icu::RelativeDateTimeFormatter formatter(icuLocale, nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE,
                                             status);
    icu::UnicodeString text;
    formatter.formatNumeric(past ? -double(span.count) : double(span.count), span.unit, text, status);
    if (U_FAILURE(status))
        return QString::number(past ? -span.count : span.count);
    return fromIcu(text);
}

std::optional<QString> contextText(DatabaseManager &database, const QDateTime &now, const QLocale &locale)
{
    if (!database.isOpen())
        return std::nullopt;
    QList<DatabaseManager::ActiveMemory> memories;
    try {
        database.purgeExpiredMemories();
        memories = database.activeMemories(memoryLimit);
    } catch (const std::exception &e) {
        qCWarning(lcAgent) << "user context: memories unreadable:" << e.what();
        return std::nullopt;
    }
    if (memories.isEmpty())
        return QString();
    QStringList lines;
    for (const DatabaseManager::ActiveMemory &memory : memories)
        lines << QLatin1Char('[') + memory.category + QStringLiteral("] ") + memory.content + QStringLiteral(" (")
                + relativeDate(memory.createdAt, now, locale) + QLatin1Char(')');
    return QStringLiteral("[Contexte utilisateur]\n") + lines.join(QLatin1Char('\n'));
}

void buildUserContext(AgentProxy &proxy, DatabaseManager &database, const QDateTime &now, const QLocale &locale)
{
    const std::optional<QString> text = contextText(database, now, locale);
    if (!text)
        return;
    if (text->isEmpty())
        proxy.setUserContext(std::nullopt);
    else
        proxy.setUserContext(*text);
}

} // namespace UserContext
