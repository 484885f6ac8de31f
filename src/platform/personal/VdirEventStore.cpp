/*
 * Keeps events and reminders as iCalendar files in a folder tree: one folder per calendar under a
 * root path, one .ics file per new item, named by its UID. Every read goes through readItemFile,
 * which turns away files that are too large, not UTF-8 text or not a VCALENDAR, and marks parsed
 * files that carry harmful parser notes as damaged so that later writes refuse them. A lookup
 * walks the calendars' files for the component holding a UID, or, for an occurrence identifier
 * "UID/stamp", for the series and any component replacing that occurrence. Saves and removals edit
 * that parsed tree in place and write it back through QSaveFile. All libical work holds one
 * process-wide mutex, per call or, in a listing, per file, and stop() can end a listing early.
 */
#include "platform/personal/VdirEventStore.h"

#include "platform/personal/IcalRecurrence.h"
#include "platform/personal/IcalTimes.h"
#include "platform/personal/LocalWallClock.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QUuid>

#include <libical/ical.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <memory>

// QtInfoMsg sets the default threshold: debug messages of this category stay off unless logging
// rules turn them on, while info and warnings are printed.
Q_LOGGING_CATEGORY(lcEventStore, "tarnel.platform.calendars", QtInfoMsg)

namespace {

using namespace IcalTimes;
using IcalRecurrence::isRepeating;
using IcalRecurrence::occurrenceStarts;

// libical keeps process-wide state (its time-zone cache, its error state),
// so every store in the process goes through it one call at a time; a
// listing takes it one file at a time, so that other calls are not kept
// waiting for the whole calendar.
QMutex &libicalMutex()
{
    // A function-local static is built on first use, and that first use is thread-safe, so every
    // store in the process shares this one mutex. QMutex is not recursive: the public methods that
    // lock it call only helpers that do not lock it again.
    static QMutex mutex;
    return mutex;
}

// A calendar item larger than this is not an item a person wrote: it is left
// out rather than parsed.
constexpr qint64 maxItemBytes = 4 * 1024 * 1024;
// Mode for files made here, owner read and write only; a file that already exists keeps its own
// mode (see writeItemFile).
const QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The PRODID written into every calendar root built by newCalendarRoot.
const char *const productId = "-//Tarnel//Tarnel Calendar//EN";

// Lets a unique_ptr own a parsed tree: icalcomponent_free frees the component with all its
// children, so freeing the root releases the whole file.
struct ComponentDeleter
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

// A null C string gives a null QString, not an empty one; optionalText relies on this to tell a
// missing value from an empty one.
QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// The parser's note on an empty text property (LOCATION:, DESCRIPTION:),
// which other clients write for "none": the property is read as absent and a
// write that leaves it out loses nothing. Every other note marks something
// the parser dropped.
bool isHarmlessFault(icalproperty *fault)
{
    // Built once, on first use. It matches only the start of the note, so a note on an empty
    // LOCATION counts as harmless whatever follows it, while a note on any other property, such as
    // DTSTART, does not.
    static const QRegularExpression emptyText(QStringLiteral(
        "^No value for (SUMMARY|DESCRIPTION|LOCATION|COMMENT|CATEGORIES|CONTACT|RESOURCES) property"));
    return emptyText.match(text(icalproperty_get_xlicerror(fault))).hasMatch();
}

// Depth-first over the component and every nested child (events, alarms, time zones), stopping at
// the first note the harmless pattern does not match. Each level walks its own child iterator, so
// the recursion does not disturb the caller's loop.
bool hasHarmfulFaults(icalcomponent *component)
{
    for (icalproperty *fault = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY); fault;
         fault = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
        if (!isHarmlessFault(fault))
            return true;
    }
    for (icalcomponent *child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child;
         child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
        if (hasHarmfulFaults(child))
            return true;
    }
    return false;
}

// The parser's notes are its own: they never go into the file.
void removeFaultNotes(icalcomponent *component)
{
    // Takes the first note again after each removal instead of stepping with get_next, because
    // removing the property being iterated would upset libical's internal iterator. Removal only
    // unlinks, so each note is also freed.
    while (icalproperty *fault = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY)) {
        icalcomponent_remove_property(component, fault);
        icalproperty_free(fault);
    }
    // Children are handled after the root's own notes, so alarms and time zones inside events are
    // cleaned too.
    for (icalcomponent *child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child;
         child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
        removeFaultNotes(child);
}

// Numbers in iCalendar text (GEO) are written and read with a full stop,
// whatever the user's locale: the C locale for this thread while libical
// works.
class CNumericLocale
{
public:
    // Members are initialised in declaration order, so m_c exists before uselocale uses it.
    // uselocale switches only the calling thread and returns the locale it had, which the
    // destructor restores. If newlocale fails, m_c is null, nothing is switched and libical runs
    // under the locale already in effect.
    CNumericLocale()
        : m_c(newlocale(LC_NUMERIC_MASK, "C", locale_t(0)))
        , m_previous(m_c ? uselocale(m_c) : locale_t(0))
    {
    }
    // The previous locale is put back before the C locale is freed, since a locale still in use by
    // the thread may not be freed.
    ~CNumericLocale()
    {
        if (m_c) {
            uselocale(m_previous);
            freelocale(m_c);
        }
    }
    // A copy would free the same locale twice and restore the thread's locale twice.
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;

private:
    locale_t m_c;
    locale_t m_previous;
};

// readItemFile's answer: a non-null root is a parsed VCALENDAR and then fault is empty; a null
// root comes with the reason in fault.
struct ItemFile
{
    ComponentPtr root;
    // The parser flagged faults (and dropped what it could not read): what
    // remains is listed, but writing it back would lose the rest.
    bool damaged = false;
    // Why there is no root, for the one who asked for the events: said in
    // the calendar tools' own language, as the rest of their answer.
    QString fault;
};

// The file's calendar; no root when the file cannot be read as one.
ItemFile readItemFile(const QString &path)
{
    // QFile is enough here: the size check below needs an open file, and nothing is parsed until
    // it passes.
    QFile file(path);
    // Readable but not openable gives one reason, and missing read permission the other; both are
    // shown to the caller through events().
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcEventStore) << "could not read a calendar item:" << path << file.errorString();
        return {nullptr, false,
                QFileInfo(path).isReadable() ? QStringLiteral("illisible") : QStringLiteral("accès refusé")};
    }
    // Checked before readAll, so a file over the 4 MiB limit is never loaded into memory.
    if (file.size() > maxItemBytes) {
        qCWarning(lcEventStore) << "left out a calendar item too large to be one:" << path;
        return {nullptr, false, QStringLiteral("trop volumineux")};
    }
    const QByteArray bytes = file.readAll();
    // The decoded text is not kept: the stateless decoder runs over the whole byte array only so
    // that hasError() reports any invalid UTF-8 sequence.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    Q_UNUSED(decoded);
    // NUL bytes are refused too: icalparser_parse_string takes a C string and would stop at the
    // first NUL, silently dropping the rest of the file.
    if (utf8.hasError() || bytes.contains('\0')) {
        qCWarning(lcEventStore) << "left out a calendar item that is not UTF-8 text:" << path;
        return {nullptr, false, QStringLiteral("pas du texte UTF-8")};
    }
    // Held for the whole parse, so GEO and other numbers are read with a full stop whatever the
    // user's locale.
    CNumericLocale numbers;
    ComponentPtr root(icalparser_parse_string(bytes.constData()));
    // A failed parse gives null, and a file holding a bare VEVENT gives a component of another
    // kind; both are refused, and the unique_ptr frees the latter.
    if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) {
        qCWarning(lcEventStore) << "left out an unreadable calendar item:" << path;
        return {nullptr, false, QStringLiteral("pas un calendrier")};
    }
    // A damaged root is still returned, so what the parser could read is listed; checkWritable
    // later refuses to change it.
    const bool damaged = hasHarmfulFaults(root.get());
    if (damaged)
        qCInfo(lcEventStore) << "a calendar item has faults and is kept read-only:" << path;
    return {std::move(root), damaged, QString()};
}

// Writes the whole tree to path, replacing the file. On failure it throws WriteFailed; the
// caller's in-memory tree keeps its changes but nothing on disk changes.
void writeItemFile(const QString &path, icalcomponent *root)
{
    CNumericLocale numbers;
    // Strips the parser's notes from the caller's own tree, not from a copy, before serialising.
    removeFaultNotes(root);
    // The _r variant hands back a string the caller owns, so it is freed with std::free right
    // after copying; a null result is written as an empty file.
    char *serialized = icalcomponent_as_ical_string_r(root);
    const QByteArray bytes(serialized ? serialized : "");
    std::free(serialized);

    const bool existed = QFile::exists(path);
    // An existing file keeps its mode across the replacement; a new one gets owner-only
    // permissions.
    const QFileDevice::Permissions permissions = existed ? QFile::permissions(path) : privateFile;
    // QSaveFile writes to a temporary file and renames it over path only on commit, so a failure
    // at any step leaves the old file whole. A short write counts as a failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        qCWarning(lcEventStore) << "could not write a calendar item:" << path << file.errorString();
        throw EventStoreError(EventStoreError::Kind::WriteFailed,
                              "could not write " + path.toStdString() + ": " + file.errorString().toStdString());
    }
}

// An event with no UID gives an empty string, which never matches a lookup since locate refuses an
// empty identifier.
QString uidOf(icalcomponent *component)
{
    return text(icalcomponent_get_uid(component));
}

// RECURRENCE-ID marks a component that replaces one occurrence of a series instead of being an
// event of its own.
bool isOverride(icalcomponent *component)
{
    return icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY) != nullptr;
}

// Three outcomes: nullopt when the property is absent, an empty but non-null string when it is
// present with no text, and the text otherwise.
std::optional<QString> optionalText(icalcomponent *component, icalproperty_kind kind)
{
    icalproperty *property = icalcomponent_get_first_property(component, kind);
    if (!property)
        return std::nullopt;
    icalvalue *value = icalproperty_get_value(property);
    const QString result = value ? text(icalvalue_get_text(value)) : QString();
    // A present property whose value or text is null becomes "" so that callers can still tell it
    // from an absent one.
    return result.isNull() ? QString(QLatin1String("")) : result;
}

// Every copy of the kind is removed first, so copies in other languages are lost; changeText
// avoids this for edits of existing text.
void setOptionalText(icalcomponent *component, icalproperty_kind kind, const std::optional<QString> &value)
{
    while (icalproperty *property = icalcomponent_get_first_property(component, kind)) {
        icalcomponent_remove_property(component, property);
        icalproperty_free(property);
    }
    // iCalendar has no empty text value (a parser drops it as a fault): an
    // empty text is stored as none.
    if (!value || value->isEmpty())
        return;
    icalproperty *property = icalproperty_new(kind);
    icalproperty_set_value(property, icalvalue_new_text(value->toUtf8().constData()));
    icalcomponent_add_property(component, property);
}

// Writes a changed text into the property's first copy, keeping its
// parameters but an alternative representation of the old text; further
// copies (other languages) stay. An unchanged text leaves the property
// untouched; an empty one removes every copy.
void changeText(icalcomponent *component, icalproperty_kind kind, const std::optional<QString> &value)
{
    // Absent and empty compare equal here: a title of nullopt against a file with no SUMMARY, or
    // "" against an empty LOCATION, returns at once and the file keeps its exact form.
    if (optionalText(component, kind).value_or(QString()) == value.value_or(QString()))
        return;
    icalproperty *first = icalcomponent_get_first_property(component, kind);
    // No existing copy to edit, or the text is being cleared: setOptionalText either adds a single
    // new property or removes every copy.
    if (!first || !value || value->isEmpty()) {
        setOptionalText(component, kind, value);
        return;
    }
    icalproperty_set_value(first, icalvalue_new_text(value->toUtf8().constData()));
    // An ALTREP points to another form of the old text, so it would contradict the new value.
    icalproperty_remove_parameter_by_kind(first, ICAL_ALTREP_PARAMETER);
}

// Takes ownership of property. Every property of the same kind is removed and freed first, so the
// component ends up with exactly one.
void replaceProperty(icalcomponent *component, icalproperty *property)
{
    const icalproperty_kind kind = icalproperty_isa(property);
    while (icalproperty *old = icalcomponent_get_first_property(component, kind)) {
        icalcomponent_remove_property(component, old);
        icalproperty_free(old);
    }
    icalcomponent_add_property(component, property);
}

// Once timesOf has run with a valid start, end is valid and never before start.
struct EventTimes
{
    QDateTime start;
    QDateTime end;
};

// The end comes from DTEND, else DTSTART plus DURATION, else one day for a whole-day start, else
// the start itself. Example: DTSTART 10:00 with DURATION PT1H30M gives 5400 seconds, so the end is
// 11:30.
EventTimes timesOf(icalcomponent *event, icalcomponent *root)
{
    icalproperty *startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    EventTimes times;
    times.start = timeOf(startProperty, root);
    // An event with no readable start is returned with both times invalid; callers skip it.
    if (!times.start.isValid())
        return times;
    if (icalproperty *endProperty = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
        times.end = timeOf(endProperty, root);
    } else if (icalproperty *duration = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
        times.end = times.start.addSecs(icaldurationtype_as_int(icalproperty_get_duration(duration)));
    } else if (styleOf(startProperty, root).wholeDay) {
        times.end = times.start.addDays(1);
    } else {
        times.end = times.start;
    }
    // An unreadable end, or one before the start, is clamped to the start, so an event is never of
    // negative length.
    if (!times.end.isValid() || times.end < times.start)
        times.end = times.start;
    return times;
}

// The period is half-open [from, to): an event ending exactly at from, or starting exactly at to,
// is left out; for example 09:00–10:00 against from 10:00 fails end > from.
bool overlaps(const QDateTime &start, const QDateTime &end, const QDateTime &from, const QDateTime &to)
{
    // A zero-length event is kept when its moment lies in [from, to), since the general test would
    // need end > from and start < to at once.
    if (start == end)
        return start >= from && start < to;
    return start < to && end > from;
}

// Gives the bare UID as identifier; callers that build an occurrence replace it with
// occurrenceIdentifier's form.
CalendarEvent eventFrom(icalcomponent *component, const EventTimes &times, const EventCalendar &calendar)
{
    CalendarEvent event;
    event.identifier = uidOf(component);
    event.title = optionalText(component, ICAL_SUMMARY_PROPERTY);
    event.start = times.start;
    event.end = times.end;
    event.location = optionalText(component, ICAL_LOCATION_PROPERTY);
    event.notes = optionalText(component, ICAL_DESCRIPTION_PROPERTY);
    event.calendar = calendar;
    return event;
}

// Every caller passes a UID from newUid, so the file name is a UUID in upper-case hex and dashes
// followed by .ics.
QString itemPath(const QString &root, const EventCalendar &calendar, const QString &uid)
{
    return root + QLatin1Char('/') + calendar.id + QLatin1Char('/') + uid + QStringLiteral(".ics");
}

// The calendar's item files; a calendar folder that cannot be read is named
// in `unreadable`. The first calendar may not be made yet: no files.
QStringList itemFiles(const QString &root, const EventCalendar &calendar, QStringList *unreadable = nullptr)
{
    // A missing calendar folder gives no files and no error: listCalendars offers the first
    // calendar before its folder is made.
    const QFileInfo info(root + QLatin1Char('/') + calendar.id);
    if (!info.exists())
        return {};
    // A folder needs both read and execute permission to be listed and its files opened; a plain
    // file in its place is reported the same way.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
        qCWarning(lcEventStore) << "could not read a calendar folder:" << info.filePath();
        if (unreadable)
            unreadable->append(calendar.id + QStringLiteral(" (dossier illisible)"));
        return {};
    }
    QDir folder(info.filePath());
    QStringList paths;
    // Only regular files ending in .ics, sorted by name, so listings and lookups visit files in
    // the same order each time.
    const QStringList names = folder.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        paths.append(folder.filePath(name));
    return paths;
}

QString newUid()
{
    // Braces off and upper case, so the UID and the file name built from it by itemPath are the
    // same text.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

ComponentPtr newCalendarRoot()
{
    // VERSION and PRODID go on every new calendar root, before any component is added.
    ComponentPtr root(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(root.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(root.get(), icalproperty_new_prodid(productId));
    return root;
}

void stamp(icalcomponent *component, bool isNew)
{
    // One moment for all stamps, so DTSTAMP, CREATED and LAST-MODIFIED of one save agree; CREATED
    // is written only for a new item.
    const icaltimetype now = utcTime(QDateTime::currentDateTimeUtc());
    replaceProperty(component, icalproperty_new_dtstamp(now));
    if (isNew)
        replaceProperty(component, icalproperty_new_created(now));
    replaceProperty(component, icalproperty_new_lastmodified(now));
}

void nextSequence(icalcomponent *component)
{
    icalproperty *sequence = icalcomponent_get_first_property(component, ICAL_SEQUENCE_PROPERTY);
    // A missing SEQUENCE counts as 0, so the first change writes 1; DTSTAMP and LAST-MODIFIED are
    // refreshed with it.
    replaceProperty(component, icalproperty_new_sequence(sequence ? icalproperty_get_sequence(sequence) + 1 : 1));
    stamp(component, false);
}

// Equal start and end pass, as a zero-length event; both failures carry the same EndBeforeStart
// kind.
void checkPeriod(const QDateTime &start, const QDateTime &end)
{
    if (!start.isValid() || !end.isValid())
        throw EventStoreError(EventStoreError::Kind::EndBeforeStart, "an event needs a start and an end");
    if (end < start)
        throw EventStoreError(EventStoreError::Kind::EndBeforeStart, "the event ends before it starts");
}

// Same take-the-first loop as removeFaultNotes, so removal never upsets libical's iterator.
void removeAll(icalcomponent *component, icalproperty_kind kind)
{
    while (icalproperty *property = icalcomponent_get_first_property(component, kind)) {
        icalcomponent_remove_property(component, property);
        icalproperty_free(property);
    }
}

// An occurrence's identifier: its series' UID and its original start, in UTC
// or, for a whole day, as the day.
QString occurrenceIdentifier(const QString &uid, const QDateTime &originalStart, bool wholeDay)
{
    // A whole-day occurrence is named by its local date, a timed one by its start in UTC with a Z;
    // an occurrence at 14:30 UTC ends its identifier in T143000Z.
    const QString stamp = wholeDay ? originalStart.toLocalTime().date().toString(QStringLiteral("yyyyMMdd"))
                                   : originalStart.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    return uid + QLatin1Char('/') + stamp;
}

struct OccurrenceRef
{
    QString uid;
    QDateTime originalStart;
};

std::optional<OccurrenceRef> occurrenceRef(const QString &identifier)
{
    // The greedy first group takes everything up to the last slash, so a UID that itself contains
    // slashes still parses, and an invalid stamp makes the whole identifier fail the pattern.
    static const QRegularExpression form(QStringLiteral(R"(^(.+)/(\d{8})(?:T(\d{6})Z)?$)"));
    const QRegularExpressionMatch match = form.match(identifier);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(match.captured(2), QStringLiteral("yyyyMMdd"));
    // With no time part the stamp is a whole day, read through localWallClock as that day at
    // 00:00; with one it is a UTC moment, the inverse of occurrenceIdentifier.
    const QDateTime start = match.captured(3).isEmpty()
        ? localWallClock(day, QTime(0, 0))
        : QDateTime(day, QTime::fromString(match.captured(3), QStringLiteral("HHmmss")), Qt::UTC);
    // A stamp with an impossible month or day gives an invalid date and so no reference.
    if (!start.isValid())
        return std::nullopt;
    return OccurrenceRef{match.captured(1), start};
}

// QDateTime equality compares instants, so a RECURRENCE-ID written in another zone still matches
// the same moment.
bool startsAt(icalcomponent *component, icalproperty_kind kind, icalcomponent *root, const QDateTime &moment)
{
    icalproperty *property = icalcomponent_get_first_property(component, kind);
    return property && timeOf(property, root) == moment;
}

// What a lookup found. root owns the parsed file: event and series point into it and are valid
// only while this value lives.
struct Located
{
    EventCalendar calendar;
    QString path;
    ComponentPtr root;
    // The component that holds the event: a single event, a whole series, or
    // an occurrence changed on its own. For an occurrence that still follows
    // its series: none.
    icalcomponent *event = nullptr;
    // For an occurrence: its repeating event, when the file holds it.
    icalcomponent *series = nullptr;
    std::optional<QDateTime> originalStart; // set for an occurrence
    // Carried over from readItemFile so checkWritable can refuse to change a damaged file.
    bool damaged = false;
};

// Called before any change, so a damaged file is never edited in memory or written.
void checkWritable(const Located &located)
{
    if (located.damaged)
        throw EventStoreError(EventStoreError::Kind::ReadOnlyItem,
                              "the calendar item has faults and is not changed: " + located.path.toStdString());
}

// The readable file that holds an event of that UID.
std::optional<Located> locateFile(const QString &rootPath, const QList<EventCalendar> &calendars, const QString &uid)
{
    for (const EventCalendar &calendar : calendars) {
        for (const QString &path : itemFiles(rootPath, calendar)) {
            ItemFile item = readItemFile(path);
            if (!item.root)
                continue;
            icalcomponent *root = item.root.get();
            for (icalcomponent *event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); event;
                 event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
                if (uidOf(event) == uid)
                    return Located{calendar, path, std::move(item.root), nullptr, nullptr, std::nullopt, item.damaged};
            }
        }
    }
    return std::nullopt;
}

// The file and components of an event or of one occurrence.
std::optional<Located> locate(const QString &rootPath, const QList<EventCalendar> &calendars,
                              const QString &identifier)
{
    // An empty identifier is refused at once, so an event without UID is never matched by its
    // empty uidOf.
    if (identifier.isEmpty())
        return std::nullopt;
    // An identifier of the occurrence form is tried first. Only when no file holds its series UID
    // does the lookup fall through to a plain UID search; a series found without that occurrence
    // gives nullopt.
    if (const std::optional<OccurrenceRef> ref = occurrenceRef(identifier)) {
        if (std::optional<Located> located = locateFile(rootPath, calendars, ref->uid)) {
            icalcomponent *root = located->root.get();
            for (icalcomponent *event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); event;
                 event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
                if (uidOf(event) != ref->uid)
                    continue;
                // A component without RECURRENCE-ID is the series (the last one wins when several
                // share the UID); an override counts only if its RECURRENCE-ID is this
                // occurrence's original start.
                if (!isOverride(event))
                    located->series = event;
                else if (startsAt(event, ICAL_RECURRENCEID_PROPERTY, root, ref->originalStart))
                    located->event = event;
            }
            if (!located->event) {
                // An occurrence its series gives, not excluded.
                icalcomponent *series = located->series;
                // Without its own component the occurrence must be one the series produces: the
                // one-second window [start, start + 1 s) must yield exactly that start, so a stamp
                // off the rule or excluded by EXDATE is not found.
                if (!series || !isRepeating(series)
                    || !occurrenceStarts(series, root, ref->originalStart, ref->originalStart.addSecs(1))
                            .contains(ref->originalStart))
                    return std::nullopt;
            }
            // Set in both cases, with or without an override, so eventOf and the writers know an
            // occurrence was asked for.
            located->originalStart = ref->originalStart;
            return located;
        }
    }
    // A plain UID names the whole event or series.
    std::optional<Located> located = locateFile(rootPath, calendars, identifier);
    if (!located)
        return std::nullopt;
    icalcomponent *root = located->root.get();
    for (icalcomponent *event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        if (uidOf(event) != identifier)
            continue;
        // The first component with the UID is taken, but a non-override replaces an override found
        // earlier, so a series is preferred over its changed occurrences; a file holding only
        // overrides yields an override.
        if (!located->event || (isOverride(located->event) && !isOverride(event)))
            located->event = event;
    }
    return located;
}

bool isWholeDay(icalcomponent *component, icalproperty_kind kind, icalcomponent *root)
{
    return styleOf(icalcomponent_get_first_property(component, kind), root).wholeDay;
}

// The event as the identifier names it.
CalendarEvent eventOf(const Located &located)
{
    icalcomponent *root = located.root.get();
    if (!located.originalStart)
        return eventFrom(located.event, timesOf(located.event, root), located.calendar);
    CalendarEvent event;
    if (located.event) {
        event = eventFrom(located.event, timesOf(located.event, root), located.calendar);
        event.identifier = occurrenceIdentifier(event.identifier, *located.originalStart,
                                                isWholeDay(located.event, ICAL_RECURRENCEID_PROPERTY, root));
    } else {
        const EventTimes series = timesOf(located.series, root);
        const QDateTime start = *located.originalStart;
        // A generated occurrence lasts as long as the series: for a series of 10:00–11:30, 5400
        // seconds, an occurrence starting at 10:00 on a later day ends at 11:30.
        event = eventFrom(located.series, {start, start.addSecs(series.start.secsTo(series.end))}, located.calendar);
        event.identifier = occurrenceIdentifier(event.identifier, start,
                                                isWholeDay(located.series, ICAL_DTSTART_PROPERTY, root));
    }
    return event;
}

// A component of its own for one occurrence of the series: the series'
// properties and alarms, at the occurrence's times, named by its original
// start. Added to the file's calendar.
icalcomponent *addOverride(icalcomponent *series, const QDateTime &originalStart, icalcomponent *root)
{
    const EventTimes times = timesOf(series, root);
    const TimeStyle startStyle = styleOf(icalcomponent_get_first_property(series, ICAL_DTSTART_PROPERTY), root);
    icalcomponent *occurrence = icalcomponent_new_clone(series);
    // Recurrence properties go so that the override is a single occurrence and not a second
    // series.
    for (icalproperty_kind kind : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY,
                                   ICAL_EXRULE_PROPERTY, ICAL_RECURRENCEID_PROPERTY})
        removeAll(occurrence, kind);
    // DTSTART and RECURRENCE-ID take the series' start style, so a whole-day series gets whole-day
    // overrides.
    replaceProperty(occurrence, timeProperty(ICAL_DTSTART_PROPERTY, originalStart, startStyle));
    // DTEND is shifted only when the series has one; a DURATION in the clone stays as it is and
    // keeps the same length.
    if (icalproperty *end = icalcomponent_get_first_property(series, ICAL_DTEND_PROPERTY)) {
        const QDateTime originalEnd = originalStart.addSecs(times.start.secsTo(times.end));
        replaceProperty(occurrence, timeProperty(ICAL_DTEND_PROPERTY, originalEnd, styleOf(end, root)));
    }
    icalcomponent_add_property(occurrence, timeProperty(ICAL_RECURRENCEID_PROPERTY, originalStart, startStyle));
    icalcomponent_add_component(root, occurrence);
    return occurrence;
}

// True for a moment that reads 00:00 in local time, which a whole-day time can keep.
bool atLocalMidnight(const QDateTime &moment)
{
    return moment.toLocalTime().time() == QTime(0, 0);
}

// Writes into the component what differs between `event` and what it holds,
// and nothing else: properties the event does not carry, parameters and
// further copies stay as they were.
void applyChanges(icalcomponent *component, icalcomponent *root, const CalendarEvent &event)
{
    const EventTimes current = timesOf(component, root);
    checkPeriod(event.start, event.end);
    const bool startChanged = event.start != current.start;
    const bool endChanged = event.end != current.end;
    if (startChanged || endChanged) {
        // A changed time is written as the event was written: in its zone,
        // and a whole day as a day.
        TimeStyle startStyle = styleOf(icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY), root);
        icalproperty *endProperty = icalcomponent_get_first_property(component, ICAL_DTEND_PROPERTY);
        TimeStyle endStyle = endProperty ? styleOf(endProperty, root) : startStyle;
        // A whole-day event given a time of day becomes a timed event, start
        // and end alike, so the two never differ in kind. A series cannot:
        // its rule, exclusions and changed occurrences are counted in days.
        const bool becomesTimed = startStyle.wholeDay
            && ((startChanged && !atLocalMidnight(event.start)) || (endChanged && !atLocalMidnight(event.end)));
        if (becomesTimed) {
            if (isRepeating(component))
                throw EventStoreError(EventStoreError::Kind::WholeDaySeries,
                                      "a repeating whole-day event takes days, not times");
            // Both times drop to the default style, so a whole-day DTSTART never sits beside a
            // timed DTEND.
            startStyle = endStyle = TimeStyle{};
        }
        // The start is rewritten only when it moved or changed kind, so an unchanged DTSTART keeps
        // its original form.
        if (startChanged || becomesTimed)
            replaceProperty(component, timeProperty(ICAL_DTSTART_PROPERTY, event.start, startStyle));
        // The end is kept as a time of its own, so moving the start alone
        // leaves it where it was.
        removeAll(component, ICAL_DURATION_PROPERTY);
        // Moving only the start of an event with DURATION PT1H from 10:00 to 09:00 keeps the end
        // at 11:00 as DTEND: the event becomes two hours long.
        replaceProperty(component, timeProperty(ICAL_DTEND_PROPERTY, event.end, endStyle));
    }
    // Texts are compared one by one, so an untouched title, notes or location keeps its parameters
    // and other copies.
    changeText(component, ICAL_SUMMARY_PROPERTY, event.title);
    changeText(component, ICAL_DESCRIPTION_PROPERTY, event.notes);
    changeText(component, ICAL_LOCATION_PROPERTY, event.location);
    nextSequence(component);
}

// A VTIMEZONE alone is no item: a file left with only time zones counts as empty.
bool holdsItems(icalcomponent *root)
{
    for (icalcomponent *child = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); child;
         child = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        if (icalcomponent_isa(child) != ICAL_VTIMEZONE_COMPONENT)
            return true;
    }
    return false;
}

// Writes the file, or removes it when it holds no item any more.
void writeOrRemove(const Located &located)
{
    // A file that still holds items is written back; an empty one is deleted, and a failed delete
    // throws WriteFailed.
    if (holdsItems(located.root.get())) {
        writeItemFile(located.path, located.root.get());
        return;
    }
    if (!QFile::remove(located.path))
        throw EventStoreError(EventStoreError::Kind::WriteFailed, "could not remove " + located.path.toStdString());
}

} // namespace

// settings is a callable read anew at the start of every call, so a changed root or default
// calendar applies from the next call on.
VdirEventStore::VdirEventStore(SettingsSource settings)
    : m_settings(std::move(settings))
{
}

// Reads only the file system, never libical, and takes no lock. An empty rootPath gives no
// calendars, so namedOrFirst returns nullopt and new events are refused with NoCalendar.
QList<EventCalendar> VdirEventStore::listCalendars(const Settings &settings)
{
    if (settings.rootPath.isEmpty())
        return {};
    const QFileInfo info(settings.rootPath);
    const EventCalendar first{QString::fromLatin1(firstCalendarName), QString::fromLatin1(firstCalendarName)};
    // A root with no calendar yet offers one, made when the first item is
    // written there: reading changes nothing.
    if (!info.exists())
        return {first};
    if (!info.isDir()) {
        qCWarning(lcEventStore) << "the calendars folder is not a folder:" << settings.rootPath;
        throw EventStoreError(EventStoreError::Kind::Unreadable,
                              "the calendars folder is not a folder: " + settings.rootPath.toStdString(),
                              settings.rootPath);
    }
    if (!info.isReadable() || !info.isExecutable()) {
        qCWarning(lcEventStore) << "could not read the calendars folder:" << settings.rootPath;
        throw EventStoreError(EventStoreError::Kind::Unreadable,
                              "the calendars folder cannot be read: " + settings.rootPath.toStdString(),
                              settings.rootPath);
    }
    const QDir root(settings.rootPath);
    // Subfolders sorted by name; hidden folders are not listed, since QDir::Hidden is not in the
    // filter.
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (folders.isEmpty())
        return {first};
    QList<EventCalendar> calendars;
    for (const QString &folder : folders) {
        // The display name is at most 4096 bytes of UTF-8, trimmed; a missing, unreadable or blank
        // name file leaves the folder name as title.
        QFile nameFile(root.filePath(folder + QLatin1Char('/') + QLatin1String(displayNameFile)));
        QString title;
        if (nameFile.open(QIODevice::ReadOnly))
            title = QString::fromUtf8(nameFile.read(4096)).trimmed();
        calendars.append({folder, title.isEmpty() ? folder : title});
    }
    return calendars;
}

// Makes the calendar's folder, and the root with it, when missing; an existing folder is left as
// it is, mode and name file included.
void VdirEventStore::makeCalendarFolder(const Settings &settings, const EventCalendar &calendar)
{
    const QString path = settings.rootPath + QLatin1Char('/') + calendar.id;
    if (QFileInfo::exists(path))
        return;
    // Only the first calendar is offered before its folder exists. A root
    // Tarnel makes is private; one the user chose keeps its mode.
    const bool rootExisted = QFileInfo::exists(settings.rootPath);
    if (!QDir().mkpath(path))
        throw EventStoreError(EventStoreError::Kind::WriteFailed, "could not make the calendar " + path.toStdString());
    const QFileDevice::Permissions privateFolder =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Only a root made by this call becomes owner-only; an existing one keeps its mode.
    if (!rootExisted)
        QFile::setPermissions(settings.rootPath, privateFolder);
    QFile::setPermissions(path, privateFolder);
    QSaveFile name(path + QLatin1Char('/') + QLatin1String(displayNameFile));
    // A failure to write the name file is ignored: listCalendars then shows the folder name.
    if (name.open(QIODevice::WriteOnly)) {
        name.write(calendar.title.toUtf8());
        name.commit();
    }
    qCInfo(lcEventStore) << "made the calendar" << calendar.id << "in" << settings.rootPath;
}

// An id match wins over a title match, and an empty or unknown name gives the first calendar
// rather than nothing; for example "Work" matching no id but a title gives that calendar.
std::optional<EventCalendar> VdirEventStore::namedOrFirst(const Settings &settings, const QString &name)
{
    const QList<EventCalendar> all = listCalendars(settings);
    if (all.isEmpty())
        return std::nullopt;
    if (!name.isEmpty()) {
        for (const EventCalendar &calendar : all) {
            if (calendar.id == name)
                return calendar;
        }
        for (const EventCalendar &calendar : all) {
            if (calendar.title == name)
                return calendar;
        }
    }
    return all.first();
}

QList<EventCalendar> VdirEventStore::calendars()
{
    // listCalendars uses no libical, but holding the mutex keeps it in turn with the writers that
    // make folders.
    QMutexLocker lock(&libicalMutex());
    return listCalendars(m_settings());
}

std::optional<EventCalendar> VdirEventStore::defaultCalendarForNewEvents()
{
    QMutexLocker lock(&libicalMutex());
    const Settings settings = m_settings();
    return namedOrFirst(settings, settings.defaultCalendar);
}

std::optional<EventCalendar> VdirEventStore::defaultCalendarForNewReminders()
{
    QMutexLocker lock(&libicalMutex());
    const Settings settings = m_settings();
    return namedOrFirst(settings, settings.remindersList);
}

// Takes no lock at the start: the mutex is taken per file below, so a long listing lets saves and
// lookups run between files. A missing, invalid or reversed period gives an empty list.
QList<CalendarEvent> VdirEventStore::events(const QDateTime &from, const QDateTime &to, QStringList *unreadable)
{
    const Settings settings = m_settings();
    QList<CalendarEvent> found;
    if (!from.isValid() || !to.isValid() || to < from)
        return found;

    // Checked before the first calendar, before each file and at the end; occurrenceStarts also
    // receives the flag. A stopped listing throws instead of returning a partial one.
    const auto throwIfStopped = [this] {
        if (m_stopped.load())
            throw EventStoreError(EventStoreError::Kind::Stopped, "the calendars were let go during a listing");
    };
    throwIfStopped();
    for (const EventCalendar &calendar : listCalendars(settings)) {
        for (const QString &path : itemFiles(settings.rootPath, calendar, unreadable)) {
            throwIfStopped();
            // One file at a time: other callers get their turn between files.
            QMutexLocker lock(&libicalMutex());
            const ItemFile item = readItemFile(path);
            if (!item.root) {
                // A file that cannot be read is named to the caller as calendar/file with its
                // reason and skipped; the rest of the listing goes on.
                if (unreadable)
                    unreadable->append(calendar.id + QLatin1Char('/') + QFileInfo(path).fileName()
                                       + QStringLiteral(" (") + item.fault + QLatin1Char(')'));
                continue;
            }
            icalcomponent *root = item.root.get();
            // Occurrences moved or changed on their own replace the ones their
            // series would give.
            QHash<QString, QSet<qint64>> overridden;
            for (icalcomponent *event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); event;
                 event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
                if (icalproperty *id = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY))
                    overridden[uidOf(event)].insert(timeOf(id, root).toMSecsSinceEpoch());
            }
            for (icalcomponent *event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); event;
                 event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
                const EventTimes times = timesOf(event, root);
                if (!times.start.isValid())
                    continue;
                // An override is listed at its own times, wherever it moved, and named by its
                // original start.
                if (icalproperty *id = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
                    if (overlaps(times.start, times.end, from, to)) {
                        CalendarEvent occurrence = eventFrom(event, times, calendar);
                        occurrence.identifier = occurrenceIdentifier(occurrence.identifier, timeOf(id, root),
                                                                     styleOf(id, root).wholeDay);
                        found.append(occurrence);
                    }
                    continue;
                }
                if (!isRepeating(event)) {
                    if (overlaps(times.start, times.end, from, to))
                        found.append(eventFrom(event, times, calendar));
                    continue;
                }
                // Zero for a zero-length series; the window below starts that much earlier. With a
                // length of 3600 s and from at 10:00 it starts at 09:00, so an occurrence at 09:30
                // lasting until 10:30 is found.
                const qint64 length = times.start.secsTo(times.end);
                const bool wholeDay = isWholeDay(event, ICAL_DTSTART_PROPERTY, root);
                const QSet<qint64> replaced = overridden.value(uidOf(event));
                for (const QDateTime &start : occurrenceStarts(event, root, from.addSecs(-length), to, &m_stopped)) {
                    // Occurrences replaced by their own component are skipped here; the override
                    // was listed on its own.
                    if (replaced.contains(start.toMSecsSinceEpoch()))
                        continue;
                    const QDateTime end = start.addSecs(length);
                    if (overlaps(start, end, from, to)) {
                        CalendarEvent occurrence = eventFrom(event, {start, end}, calendar);
                        occurrence.identifier = occurrenceIdentifier(occurrence.identifier, start, wholeDay);
                        found.append(occurrence);
                    }
                }
            }
        }
    }
    // What a stopped listing found is not the whole period.
    throwIfStopped();
    return found;
}

// Sets the flag that events() and occurrenceStarts check; it takes no lock, so it works while a
// listing holds the mutex.
void VdirEventStore::stop()
{
    m_stopped.store(true);
    qCInfo(lcEventStore) << "calendar listings stopped";
}

std::optional<CalendarEvent> VdirEventStore::event(const QString &identifier)
{
    QMutexLocker lock(&libicalMutex());
    const Settings settings = m_settings();
    // The calendars are read on each call, so an event in a calendar added since the last call is
    // found.
    std::optional<Located> located = locate(settings.rootPath, listCalendars(settings), identifier);
    if (!located)
        return std::nullopt;
    return eventOf(*located);
}

// An empty identifier makes a new event in event.calendar; otherwise the named event or occurrence
// is changed. On return the event carries its identifier and the calendar that holds it.
void VdirEventStore::saveEvent(CalendarEvent &event)
{
    QMutexLocker lock(&libicalMutex());
    const Settings settings = m_settings();
    const QList<EventCalendar> calendars = listCalendars(settings);

    if (event.identifier.isEmpty()) {
        // The calendar must be one listCalendars gives now, so the first calendar is accepted even
        // before its folder exists.
        if (!event.calendar || !calendars.contains(*event.calendar))
            throw EventStoreError(EventStoreError::Kind::NoCalendar, "the event has no calendar");
        checkPeriod(event.start, event.end);
        const QString uid = newUid();
        ComponentPtr root = newCalendarRoot();
        icalcomponent *component = icalcomponent_new(ICAL_VEVENT_COMPONENT);
        icalcomponent_add_property(component, icalproperty_new_uid(uid.toUtf8().constData()));
        stamp(component, true);
        // New times use the default style; only changes to an existing event keep the style the
        // file already had.
        icalcomponent_add_property(component, timeProperty(ICAL_DTSTART_PROPERTY, event.start, {}));
        icalcomponent_add_property(component, timeProperty(ICAL_DTEND_PROPERTY, event.end, {}));
        setOptionalText(component, ICAL_SUMMARY_PROPERTY, event.title);
        setOptionalText(component, ICAL_DESCRIPTION_PROPERTY, event.notes);
        setOptionalText(component, ICAL_LOCATION_PROPERTY, event.location);
        icalcomponent_add_component(root.get(), component);
        // The folder is made only after all checks have passed, so a refused event leaves no empty
        // calendar behind.
        makeCalendarFolder(settings, *event.calendar);
        const QString path = itemPath(settings.rootPath, *event.calendar, uid);
        writeItemFile(path, root.get());
        // A new event's identifier is its bare UID.
        event.identifier = uid;
        qCInfo(lcEventStore) << "saved a new event in" << event.calendar->id;
        return;
    }

    std::optional<Located> located = locate(settings.rootPath, calendars, event.identifier);
    if (!located)
        throw EventStoreError(EventStoreError::Kind::NotFound, "no such event");
    // A damaged file throws ReadOnlyItem before anything is built or changed.
    checkWritable(*located);
    icalcomponent *root = located->root.get();
    // An occurrence that still follows its series gets a component of its
    // own; the series is left as it was.
    icalcomponent *component = located->event;
    const bool newOccurrence = !component;
    // The override exists only in memory until the write: if applyChanges throws, it goes with the
    // root and the file is untouched.
    if (newOccurrence)
        component = addOverride(located->series, *located->originalStart, root);
    applyChanges(component, root, event);
    writeItemFile(located->path, root);
    // The identifier is left as given, so an occurrence keeps its "UID/stamp" form.
    event.calendar = located->calendar;
    qCInfo(lcEventStore) << (newOccurrence ? "saved a changed occurrence in" : "saved a changed event in")
                         << located->calendar.id;
}

// Removes a whole event by its UID, or one occurrence by its occurrence identifier, and writes the
// file or deletes it when nothing is left in it.
void VdirEventStore::removeEvent(const QString &identifier)
{
    QMutexLocker lock(&libicalMutex());
    const Settings settings = m_settings();
    std::optional<Located> located = locate(settings.rootPath, listCalendars(settings), identifier);
    if (!located)
        throw EventStoreError(EventStoreError::Kind::NotFound, "no such event");
    checkWritable(*located);
    icalcomponent *root = located->root.get();

    // The occurrence's own component is removed, and the series, when present in the file, gets an
    // EXDATE in its start style with a higher sequence.
    if (located->originalStart) {
        // One occurrence: its own component goes, and its series skips it.
        if (located->event) {
            icalcomponent_remove_component(root, located->event);
            icalcomponent_free(located->event);
        }
        if (icalcomponent *series = located->series) {
            const TimeStyle style = styleOf(icalcomponent_get_first_property(series, ICAL_DTSTART_PROPERTY), root);
            icalcomponent_add_property(series, timeProperty(ICAL_EXDATE_PROPERTY, *located->originalStart, style));
            nextSequence(series);
        }
        writeOrRemove(*located);
        qCInfo(lcEventStore) << "removed an occurrence from" << located->calendar.id;
        return;
    }

    // A file that holds other items too loses only this one's components.
    QList<icalcomponent *> mine;
    // Gathered first and removed afterwards, since removing a component during the walk would
    // upset libical's iterator. Every VEVENT with the UID goes, overrides included; VTODOs with it
    // stay.
    for (icalcomponent *child = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); child;
         child = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        if (uidOf(child) == identifier)
            mine.append(child);
    }
    for (icalcomponent *component : std::as_const(mine)) {
        icalcomponent_remove_component(root, component);
        icalcomponent_free(component);
    }
    writeOrRemove(*located);
    qCInfo(lcEventStore) << "removed an event from" << located->calendar.id;
}

// Builds a new VTODO in its own file and returns its UID. The list must be one listCalendars gives
// now; its folder is made before anything else is built.
QString VdirEventStore::saveReminder(const NewReminder &reminder)
{
    QMutexLocker lock(&libicalMutex());
    const Settings settings = m_settings();
    if (!reminder.calendar || !listCalendars(settings).contains(*reminder.calendar))
        throw EventStoreError(EventStoreError::Kind::NoCalendar, "the reminder has no list");
    makeCalendarFolder(settings, *reminder.calendar);

    const QString uid = newUid();
    ComponentPtr root = newCalendarRoot();
    icalcomponent *todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
    icalcomponent_add_component(root.get(), todo);
    icalcomponent_add_property(todo, icalproperty_new_uid(uid.toUtf8().constData()));
    stamp(todo, true);
    setOptionalText(todo, ICAL_SUMMARY_PROPERTY, reminder.title);
    setOptionalText(todo, ICAL_DESCRIPTION_PROPERTY, reminder.notes);
    icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    // A priority of zero or less writes no PRIORITY.
    if (reminder.priority > 0)
        icalcomponent_add_property(todo, icalproperty_new_priority(reminder.priority));

    if (reminder.due) {
        // A wall-clock reading with no zone: the reminder is due at that hour
        // wherever the user is.
        icaltimetype due = icaltime_null_time();
        // Only the date, hour and minute are set; the seconds stay at zero from
        // icaltime_null_time.
        due.year = reminder.due->date.year();
        due.month = reminder.due->date.month();
        due.day = reminder.due->date.day();
        due.hour = reminder.due->hour;
        due.minute = reminder.due->minute;
        icalcomponent_add_property(todo, icalproperty_new_due(due));
        if (reminder.repeat) {
            // A rule counts its occurrences from the start, which a reminder
            // otherwise lacks: it starts when it is first due.
            icalcomponent_add_property(todo, icalproperty_new_dtstart(due));
            // Only the frequency and an interval of 1 are set on the cleared rule, so there is no
            // COUNT or UNTIL and the reminder repeats without end.
            icalrecurrencetype rule;
            icalrecurrencetype_clear(&rule);
            switch (*reminder.repeat) {
            case NewReminder::Repeat::Daily:
                rule.freq = ICAL_DAILY_RECURRENCE;
                break;
            case NewReminder::Repeat::Weekly:
                rule.freq = ICAL_WEEKLY_RECURRENCE;
                break;
            case NewReminder::Repeat::Monthly:
                rule.freq = ICAL_MONTHLY_RECURRENCE;
                break;
            case NewReminder::Repeat::Yearly:
                rule.freq = ICAL_YEARLY_RECURRENCE;
                break;
            }
            rule.interval = 1;
            icalcomponent_add_property(todo, icalproperty_new_rrule(rule));
        }
    }

    // Each alarm becomes a DISPLAY VALARM whose DESCRIPTION is the reminder's title.
    for (const ReminderAlarm &alarm : reminder.alarms) {
        icalcomponent *valarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(valarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        setOptionalText(valarm, ICAL_DESCRIPTION_PROPERTY, reminder.title);
        icaltriggertype trigger;
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_null_duration();
        icalproperty *triggerProperty = nullptr;
        switch (alarm.kind) {
        case ReminderAlarm::Kind::AtDate:
            trigger.time = utcTime(alarm.date);
            triggerProperty = icalproperty_new_trigger(trigger);
            icalproperty_set_parameter(triggerProperty, icalparameter_new_value(ICAL_VALUE_DATETIME));
            break;
        case ReminderAlarm::Kind::BeforeDue:
            // offsetSeconds is taken as a duration as given; RELATED=END ties it to the to-do's
            // DUE.
            trigger.duration = icaldurationtype_from_int(alarm.offsetSeconds);
            triggerProperty = icalproperty_new_trigger(trigger);
            icalproperty_set_parameter(triggerProperty, icalparameter_new_related(ICAL_RELATED_END));
            break;
        case ReminderAlarm::Kind::OnArrival: {
            // An alarm needs a trigger; one long past keeps a client that does
            // not know arrival alarms from ringing it at some time of its own.
            trigger.time = utcTime(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
            triggerProperty = icalproperty_new_trigger(trigger);
            icalproperty_set_parameter(triggerProperty, icalparameter_new_value(ICAL_VALUE_DATETIME));
            icalproperty *proximity = icalproperty_new_x("ARRIVE");
            icalproperty_set_x_name(proximity, "X-TARNEL-PROXIMITY");
            icalcomponent_add_property(valarm, proximity);
            icalproperty *radius = icalproperty_new_x(QByteArray::number(alarm.place.radiusMeters).constData());
            icalproperty_set_x_name(radius, "X-TARNEL-PROXIMITY-RADIUS");
            icalcomponent_add_property(valarm, radius);
            // The place goes on the to-do itself: with several arrival alarms, the last one's
            // title and GEO replace the earlier ones.
            setOptionalText(todo, ICAL_LOCATION_PROPERTY, alarm.place.title);
            icalgeotype geo;
            geo.lat = alarm.place.latitude;
            geo.lon = alarm.place.longitude;
            replaceProperty(todo, icalproperty_new_geo(geo));
            break;
        }
        }
        icalcomponent_add_property(valarm, triggerProperty);
        icalcomponent_add_component(todo, valarm);
    }

    // The path is made the same way as for events; writeItemFile switches to the C locale, so GEO
    // is written with a full stop.
    writeItemFile(itemPath(settings.rootPath, *reminder.calendar, uid), root.get());
    qCInfo(lcEventStore) << "saved a reminder in" << reminder.calendar->id;
    return uid;
}
