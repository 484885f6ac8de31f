/*
 * Tests an event store that keeps calendars as folders of iCalendar files. Each case copies
 * fixture calendars into a temporary directory, or writes them there, and builds a store over it
 * with storeOver. It then drives calendars(), events(), event(), saveEvent() and removeEvent().
 * Results are checked both through the store and by parsing the files left on disk with libical
 * and comparing exact property lines. The helpers below turn events into sortable "title@UTC
 * start" strings and fingerprint files, so a test can prove a file was never rewritten. The last
 * test reruns itself as another user to reach folders that user cannot read.
 */
#include "AsNobody.h"
#include "TestRegistry.h"
#include "platform/personal/VdirEventStore.h"
#include "tst_calendarsupport.h"

#include <QCryptographicHash>
#include <QTest>

#include <functional>

#include <sys/stat.h>

namespace {

// Parses ISO 8601 text and converts it to UTC, so QDateTime comparisons and the UTC strings built
// by describe agree whatever the machine's zone. Text that does not parse gives an invalid
// QDateTime.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// Keeps the parsed time spec as it is. A text with no offset therefore stays in the machine's
// local time, which is how the tests express the user's own day boundaries and hours.
QDateTime local(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// "title@start" for each event, earliest first, times in UTC.
QStringList describe(QList<CalendarEvent> events)
{
    // events is taken by value, so this sorts a copy. std::sort is not stable, so events with
    // equal starts have no promised order between them.
    std::sort(events.begin(), events.end(),
              [](const CalendarEvent &a, const CalendarEvent &b) { return a.start < b.start; });
    QStringList lines;
    for (const CalendarEvent &event : events)
        lines.append(event.title.value_or(QStringLiteral("<none>")) + QLatin1Char('@')
                     + event.start.toUTC().toString(Qt::ISODate));
    return lines;
}

QByteArray fingerprint(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // Joins a hex SHA-256 of the content with the modification time in milliseconds. Either a
    // changed byte or a rewrite with identical bytes, which moves the time, makes the fingerprint
    // differ.
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex() + ' '
        + QByteArray::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
}

} // namespace

// This is a Qt Test class: each private slot is one test, and a slot named X_data supplies the
// rows that QFETCH reads in X.
class TstCalendarStore : public QObject
{
    Q_OBJECT

private slots:
    // Each row says whether the calendars root exists before the store reads it, and the POSIX
    // mode expected on that root after the first save.
    void firstCalendarIsMadeAtFirstWrite_data()
    {
        QTest::addColumn<bool>("chosen"); // the folder exists before Tarnel reads it
        QTest::addColumn<int>("mode"); // of the folder after the first write
        // A root the store must create itself is expected to end up owner-only (0700). A root made
        // beforehand keeps the 0755 it was given.
        QTest::newRow("missing: made private") << false << 0700;
        QTest::newRow("chosen and empty: kept as it is") << true << 0755;
    }

    void firstCalendarIsMadeAtFirstWrite()
    {
        QFETCH(bool, chosen);
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("calendars"));
        if (chosen) {
            QVERIFY(QDir().mkpath(root));
            // In Qt's permission flags, 0x7755 gives owner and user read, write and execute, and
            // group and others read and execute. As raw bits that is 0755, which modeOf checks
            // below.
            QVERIFY(QFile::setPermissions(root, QFileDevice::Permissions(0x7755)));
        }
        auto modeOf = [](const QString &path) {
            struct stat info;
            // Reads the raw mode through stat rather than QFileInfo, masked with 07777 so the
            // file-type bits drop out. A path that does not exist gives -1.
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
        };
        auto store = storeOver(root);
        // The calendar offered when the root holds none, with the same string as its id and its
        // title.
        const EventCalendar first{QStringLiteral("Tarnel"), QStringLiteral("Tarnel")};
        // Reading offers the calendar and changes nothing.
        QCOMPARE(store->calendars(), QList<EventCalendar>{first});
        // Before anything exists on disk, that same offered calendar is already the default for
        // new events.
        QCOMPARE(store->defaultCalendarForNewEvents(), first);
        QVERIFY(store->events(utc("2025-03-14T00:00:00Z"), utc("2025-03-15T00:00:00Z")).isEmpty());
        // Reading must not create the root. It exists afterwards only in the row where the test
        // made it.
        QCOMPARE(QFileInfo::exists(root), chosen);
        if (chosen) {
            // QDir::Hidden is included so that even a dot-file left behind by the reads would fail
            // the check.
            QVERIFY(QDir(root).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
            QCOMPARE(modeOf(root), 0755);
        }

        CalendarEvent event;
        event.title = QStringLiteral("Premier");
        event.start = event.end = utc("2025-03-14T10:00:00Z");
        event.calendar = first;
        // The first save creates the offered calendar on disk: a subfolder named by its id,
        // holding a displayname file with its title.
        store->saveEvent(event);
        QFile name(root + QStringLiteral("/Tarnel/displayname"));
        QVERIFY(name.open(QIODevice::ReadOnly));
        QCOMPARE(name.readAll(), QByteArray("Tarnel"));
        QCOMPARE(modeOf(root), mode);
        // The event was saved with an empty identifier, so saveEvent is expected to fill it in
        // place. The lookup here uses the identifier it was given.
        QCOMPARE(store->event(event.identifier)->title, QStringLiteral("Premier"));
    }

    // Each row gives the configured default calendar and the folder id expected. The setting may
    // match a folder name or a displayname. An empty or unknown setting falls back to the first
    // calendar.
    void calendarsAndDefaults_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unset: first") << QString() << QStringLiteral("perso");
        QTest::newRow("by folder") << QStringLiteral("work") << QStringLiteral("work");
        QTest::newRow("by title") << QStringLiteral("Travail") << QStringLiteral("work");
        QTest::newRow("unknown: first") << QStringLiteral("Nowhere") << QStringLiteral("perso");
    }

    void calendarsAndDefaults()
    {
        QFETCH(QString, setting);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        copyFixtureCalendars(dir.path());
        // The user's own calendars: no calendar of ours is added.
        QCOMPARE(storeOver(dir.path())->calendars(),
                 (QList<EventCalendar>{{QStringLiteral("perso"), QStringLiteral("perso")},
                                       {QStringLiteral("work"), QStringLiteral("Travail")}}));
        // storeOver's second argument sets the default for new events and its third the default
        // for reminders. Both are resolved by the same rule; for example, "Travail" matches the
        // displayname of folder "work".
        QCOMPARE(storeOver(dir.path(), setting)->defaultCalendarForNewEvents()->id, expected);
        QCOMPARE(storeOver(dir.path(), QString(), setting)->defaultCalendarForNewReminders()->id, expected);
    }

    void eventsOfAPeriod_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QStringList>("expected");
        // New York's summer time had begun on 9 March; the office zone is
        // defined inside its file; a whole day is the user's local day; a
        // file with a fault still lists what it holds.
        QTest::newRow("one day") << utc("2025-03-14T00:00:00Z") << utc("2025-03-15T00:00:00Z")
                                 << QStringList{QStringLiteral("Anniversaire@2025-03-13T23:00:00Z"),
                                                QStringLiteral("Dentiste@2025-03-14T08:30:00Z"),
                                                QStringLiteral("Point Bangalore@2025-03-14T09:30:00Z"),
                                                QStringLiteral("<none>@2025-03-14T10:00:00Z"),
                                                QStringLiteral("Point@2025-03-14T11:00:00Z"),
                                                QStringLiteral("Appel New York@2025-03-14T13:00:00Z")};
        // The end of the window is exclusive: Point Bangalore, which starts exactly at 09:30Z, is
        // left out. Dentiste, begun at 08:30 and still running, is kept, and so is the whole-day
        // event that began the evening before in UTC.
        QTest::newRow("overlap at the edges") << utc("2025-03-14T09:00:00Z") << utc("2025-03-14T09:30:00Z")
                                              << QStringList{QStringLiteral("Anniversaire@2025-03-13T23:00:00Z"),
                                                             QStringLiteral("Dentiste@2025-03-14T08:30:00Z")};
        // A weekly series across the change to summer time keeps its local
        // hour; one date excluded, one moved.
        QTest::newRow("series") << utc("2025-03-01T00:00:00Z") << utc("2025-04-30T00:00:00Z")
                                << QStringList{QStringLiteral("Cours@2025-03-03T17:00:00Z"),
                                               QStringLiteral("Cours@2025-03-10T17:00:00Z"),
                                               QStringLiteral("Anniversaire@2025-03-13T23:00:00Z"),
                                               QStringLiteral("Dentiste@2025-03-14T08:30:00Z"),
                                               QStringLiteral("Point Bangalore@2025-03-14T09:30:00Z"),
                                               QStringLiteral("<none>@2025-03-14T10:00:00Z"),
                                               QStringLiteral("Point@2025-03-14T11:00:00Z"),
                                               QStringLiteral("Appel New York@2025-03-14T13:00:00Z"),
                                               QStringLiteral("Cours déplacé@2025-03-25T18:00:00Z"),
                                               QStringLiteral("Cours@2025-03-31T16:00:00Z"),
                                               QStringLiteral("Cours@2025-04-07T16:00:00Z")};
        // A window lying inside a running occurrence returns it with its own start, not the
        // window's.
        QTest::newRow("inside one occurrence") << utc("2025-03-10T17:30:00Z") << utc("2025-03-10T17:45:00Z")
                                               << QStringList{QStringLiteral("Cours@2025-03-10T17:00:00Z")};
        // The series' last occurrence is on 7 April, so a later window lists nothing.
        QTest::newRow("after the series ends") << utc("2025-04-08T00:00:00Z") << utc("2025-06-01T00:00:00Z")
                                               << QStringList{};
        // A window whose start is after its end gives an empty list, not an error.
        QTest::newRow("inverted period") << utc("2025-03-15T00:00:00Z") << utc("2025-03-14T00:00:00Z")
                                         << QStringList{};
    }

    void eventsOfAPeriod()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        copyFixtureCalendars(dir.path());
        // Each row reads its own fresh copy of the fixtures, so rows cannot affect one another.
        QCOMPARE(describe(storeOver(dir.path())->events(from, to)), expected);
    }

    void unreadableFilesAreLeftAlone()
    {
        QTemporaryDir dir;
        copyFixtureCalendars(dir.path());
        const QString perso = dir.filePath(QStringLiteral("perso"));
        // Not a calendar; not UTF-8; and one whose empty location the parser flags.
        QFile garbage(perso + QStringLiteral("/garbage.ics"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("this is not a calendar\n");
        garbage.close();
        QFile latin1(perso + QStringLiteral("/latin1.ics"));
        QVERIFY(latin1.open(QIODevice::WriteOnly));
        // The \xea byte is Latin-1, which makes this SUMMARY invalid UTF-8. The whole item is
        // expected to be skipped, rather than shown with a mangled title.
        latin1.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:latin-1\r\nSUMMARY:F\xeate\r\n"
                     "DTSTART:20250314T120000Z\r\nDTEND:20250314T130000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        latin1.close();
        // damaged.ics comes with the fixtures. All three files are fingerprinted before any store
        // exists and compared again at the end of the test.
        const QStringList watched{garbage.fileName(), latin1.fileName(), perso + QStringLiteral("/damaged.ics")};
        QList<QByteArray> before;
        for (const QString &path : watched)
            before.append(fingerprint(path));

        auto store = storeOver(dir.path());
        const QStringList listed = describe(store->events(utc("2025-03-14T00:00:00Z"), utc("2025-03-15T00:00:00Z")));
        // Nothing listed contains an "F", so the Latin-1 title shows up under no spelling.
        // Meanwhile a good event from the same folder is still listed.
        QVERIFY(!listed.join(QLatin1Char(' ')).contains(QStringLiteral("F")));
        QVERIFY(listed.contains(QStringLiteral("Point@2025-03-14T11:00:00Z")));
        QVERIFY(!store->event(QStringLiteral("latin-1")));

        // The damaged item is still readable, and its flagged empty location reads back as no
        // location at all.
        std::optional<CalendarEvent> damaged = store->event(QStringLiteral("damaged-1"));
        QVERIFY(damaged);
        QCOMPARE(damaged->location, std::nullopt);
        damaged->title = QStringLiteral("Renamed");
        // It is read-only, though: both save and remove must throw ReadOnlyItem. QFAIL catches a
        // call that returns normally instead.
        try {
            store->saveEvent(*damaged);
            QFAIL("a faulty file was written");
        } catch (const EventStoreError &error) {
            QCOMPARE(error.kind(), EventStoreError::Kind::ReadOnlyItem);
        }
        try {
            store->removeEvent(QStringLiteral("damaged-1"));
            QFAIL("a faulty file was removed");
        } catch (const EventStoreError &error) {
            QCOMPARE(error.kind(), EventStoreError::Kind::ReadOnlyItem);
        }
        // Same content and same modification time for all three files, so none was rewritten, even
        // with identical bytes.
        for (qsizetype i = 0; i < watched.size(); ++i)
            QCOMPARE(fingerprint(watched.at(i)), before.at(i));
    }

    void newEventIsWrittenWhole()
    {
        QTemporaryDir dir;
        copyFixtureCalendars(dir.path());
        auto store = storeOver(dir.path());
        CalendarEvent event;
        // The comma, semicolon and quotes must all be escaped in an iCalendar TEXT value. Reading
        // the value back through libical below checks that they return unescaped.
        event.title = QStringLiteral("Déjeuner, équipe; \"Pro\"");
        event.start = utc("2025-03-20T11:00:00Z");
        event.end = utc("2025-03-20T12:30:00Z");
        event.location = QStringLiteral("Chez Paul");
        event.notes = QStringLiteral("Réserver\nune table");
        event.calendar = EventCalendar{QStringLiteral("work"), QStringLiteral("Travail")};
        store->saveEvent(event);
        // The identifier given by the save also names the file: <identifier>.ics in the calendar's
        // folder.
        QVERIFY(!event.identifier.isEmpty());

        const QString path = dir.filePath(QStringLiteral("work/") + event.identifier + QStringLiteral(".ics"));
        // Qt reports ReadUser and WriteUser for the current user, so those are masked out. What
        // remains must be exactly owner read and write, with nothing for group or others.
        QCOMPARE(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Nothing but the item is left in the folder.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("work"))).entryList(QDir::Files | QDir::Hidden).size(), 6);

        IcalPtr root = parseIcsFile(path);
        QVERIFY(root);
        QCOMPARE(icalcomponent_isa(root.get()), ICAL_VCALENDAR_COMPONENT);
        QCOMPARE(propertyLine(root.get(), ICAL_VERSION_PROPERTY), QStringLiteral("VERSION:2.0"));
        QVERIFY(propertyLine(root.get(), ICAL_PRODID_PROPERTY).contains(QStringLiteral("Tarnel")));
        icalcomponent *vevent = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT);
        QVERIFY(vevent);
        QCOMPARE(QString::fromUtf8(icalcomponent_get_uid(vevent)), event.identifier);
        QCOMPARE(QString::fromUtf8(icalcomponent_get_summary(vevent)), *event.title);
        QCOMPARE(QString::fromUtf8(icalcomponent_get_description(vevent)), *event.notes);
        QCOMPARE(QString::fromUtf8(icalcomponent_get_location(vevent)), *event.location);
        // The start and end were given in UTC, so they are written in UTC form with a trailing Z
        // and no TZID.
        QCOMPARE(propertyLine(vevent, ICAL_DTSTART_PROPERTY), QStringLiteral("DTSTART:20250320T110000Z"));
        QCOMPARE(propertyLine(vevent, ICAL_DTEND_PROPERTY), QStringLiteral("DTEND:20250320T123000Z"));
        // A DTSTAMP is present although the event never set one.
        QVERIFY(icalcomponent_get_first_property(vevent, ICAL_DTSTAMP_PROPERTY));

        // And the store reads back what it wrote.
        const std::optional<CalendarEvent> read = store->event(event.identifier);
        QVERIFY(read);
        // The title, times and calendar read back through the store equal what was saved.
        QCOMPARE(read->title, event.title);
        QCOMPARE(read->start, event.start);
        QCOMPARE(read->end, event.end);
        QCOMPARE(read->calendar, event.calendar);
    }

    void changesKeepTheFilesOwnForm()
    {
        QTemporaryDir dir;
        copyFixtureCalendars(dir.path());
        auto store = storeOver(dir.path());
        std::optional<CalendarEvent> call = store->event(QStringLiteral("zoned-1"));
        QVERIFY(call);
        // 14:00Z on 14 March is 10:00 in New York under summer time (UTC−4). DTSTART keeps its
        // TZID and is written as local 10:00.
        call->start = utc("2025-03-14T14:00:00Z");
        call->notes = QStringLiteral("Ordre du jour");
        store->saveEvent(*call);

        IcalPtr root = parseIcsFile(dir.filePath(QStringLiteral("work/zoned.ics")));
        icalcomponent *vevent = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT);
        QCOMPARE(propertyLine(vevent, ICAL_DTSTART_PROPERTY),
                 QStringLiteral("DTSTART;TZID=America/New_York:20250314T100000"));
        // The end stays where it was, though the event now lasts no time.
        QCOMPARE(propertyLine(vevent, ICAL_DTEND_PROPERTY),
                 QStringLiteral("DTEND;TZID=America/New_York:20250314T100000"));
        // After this one change to the start, the test expects SEQUENCE:1.
        QCOMPARE(propertyLine(vevent, ICAL_SEQUENCE_PROPERTY), QStringLiteral("SEQUENCE:1"));
        QCOMPARE(QString::fromUtf8(icalcomponent_get_description(vevent)), QStringLiteral("Ordre du jour"));
        // An unknown X- property in the file survives the rewrite unchanged.
        QCOMPARE(propertyLine(vevent, ICAL_X_PROPERTY), QStringLiteral("X-TEST-KEEP:kept as is"));

        // An event given by a duration keeps its end when only its start moves.
        std::optional<CalendarEvent> office = store->event(QStringLiteral("office-1"));
        // 09:00Z is written as 14:30 Office Time, so the file's own VTIMEZONE puts that zone at
        // UTC+05:30 on this date.
        office->start = utc("2025-03-14T09:00:00Z");
        store->saveEvent(*office);
        root = parseIcsFile(dir.filePath(QStringLiteral("work/office.ics")));
        vevent = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT);
        // After the save the file carries no DURATION. The event is written with a DTEND instead,
        // 15:30 local.
        QVERIFY(!icalcomponent_get_first_property(vevent, ICAL_DURATION_PROPERTY));
        QCOMPARE(propertyLine(vevent, ICAL_DTSTART_PROPERTY), QStringLiteral("DTSTART;TZID=Office Time:20250314T143000"));
        QCOMPARE(propertyLine(vevent, ICAL_DTEND_PROPERTY), QStringLiteral("DTEND;TZID=Office Time:20250314T153000"));
        // The custom VTIMEZONE stays in the file, since DTSTART and DTEND still name its TZID.
        QVERIFY(icalcomponent_get_first_component(root.get(), ICAL_VTIMEZONE_COMPONENT));
    }

    void refusals()
    {
        QTemporaryDir dir;
        copyFixtureCalendars(dir.path());
        auto store = storeOver(dir.path());
        // Returns the kind of the EventStoreError thrown, or nullopt if the call returns normally.
        // A save that should have been refused but was not shows up as a distinct value in
        // QCOMPARE.
        auto refusal = [](auto &&call) -> std::optional<EventStoreError::Kind> {
            try {
                call();
            } catch (const EventStoreError &error) {
                return error.kind();
            }
            return std::nullopt;
        };

        CalendarEvent inverted;
        inverted.start = utc("2025-03-20T11:00:00Z");
        inverted.end = utc("2025-03-20T10:00:00Z");
        inverted.calendar = store->defaultCalendarForNewEvents();
        // An end one hour before the start is refused as EndBeforeStart.
        QCOMPARE(refusal([&] { store->saveEvent(inverted); }), EventStoreError::Kind::EndBeforeStart);

        CalendarEvent homeless;
        homeless.start = homeless.end = utc("2025-03-20T11:00:00Z");
        // An event with no calendar is refused as NoCalendar, and so is one naming a calendar id
        // that no folder has.
        QCOMPARE(refusal([&] { store->saveEvent(homeless); }), EventStoreError::Kind::NoCalendar);
        homeless.calendar = EventCalendar{QStringLiteral("gone"), QStringLiteral("Gone")};
        QCOMPARE(refusal([&] { store->saveEvent(homeless); }), EventStoreError::Kind::NoCalendar);

        std::optional<CalendarEvent> dentist = store->event(QStringLiteral("single-1"));
        // The new start, 10:00Z, is past the stored end, which is left unchanged, so the edited
        // event now ends before it starts.
        dentist->start = utc("2025-03-14T10:00:00Z");
        QCOMPARE(refusal([&] { store->saveEvent(*dentist); }), EventStoreError::Kind::EndBeforeStart);
        // Removing a UID that no file holds throws NotFound.
        QCOMPARE(refusal([&] { store->removeEvent(QStringLiteral("no-such-uid")); }), EventStoreError::Kind::NotFound);
        // perso still holds its three .ics files, so none of the refused saves wrote anything
        // there.
        QCOMPARE(icsFiles(dir.filePath(QStringLiteral("perso"))).size(), 3);
    }

    void removal()
    {
        QTemporaryDir dir;
        copyFixtureCalendars(dir.path());
        auto store = storeOver(dir.path());
        // weekly-1 is the only item in its file, so removing it deletes the whole file.
        store->removeEvent(QStringLiteral("weekly-1"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("work/weekly.ics"))));
        QVERIFY(!store->event(QStringLiteral("weekly-1")));

        // A file that also holds another item keeps it.
        QFile shared(dir.filePath(QStringLiteral("work/shared.ics")));
        QVERIFY(shared.open(QIODevice::WriteOnly));
        // This file is written after the store was built, so the store is expected to see files
        // added later. It holds two VEVENTs with different UIDs.
        shared.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                     "BEGIN:VEVENT\r\nUID:first\r\nDTSTAMP:20250301T000000Z\r\nSUMMARY:Un\r\n"
                     "DTSTART:20250314T120000Z\r\nEND:VEVENT\r\n"
                     "BEGIN:VEVENT\r\nUID:second\r\nDTSTAMP:20250301T000000Z\r\nSUMMARY:Deux\r\n"
                     "DTSTART:20250314T130000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        shared.close();
        // Removing the first item rewrites the file, and the other item stays readable.
        store->removeEvent(QStringLiteral("first"));
        QVERIFY(!store->event(QStringLiteral("first")));
        QCOMPARE(store->event(QStringLiteral("second"))->title, QStringLiteral("Deux"));
    }

    void occurrencesHaveIdentifiersOfTheirOwn()
    {
        QTemporaryDir dir;
        // The two fixture sets go into the same directory; the shared-calendar set adds the home
        // folder.
        copyFixtureCalendars(dir.path(), QStringLiteral("shared-calendar"));
        copyFixtureCalendars(dir.path());
        auto store = storeOver(dir.path());
        QStringList identifiers;
        // The window runs from 1 September to 13 October, end exclusive. Each occurrence of a
        // series is named as its UID, a slash and its start in UTC basic form. A single event
        // keeps its plain UID.
        for (const CalendarEvent &event : store->events(utc("2025-09-01T00:00:00Z"), utc("2025-10-13T00:00:00Z"))) {
            identifiers.append(event.identifier);
            // Each names its own occurrence.
            QCOMPARE(store->event(event.identifier)->start, event.start);
        }
        // The store gives no fixed order, so the identifiers are sorted before comparing.
        identifiers.sort();
        QCOMPARE(identifiers, (QStringList{QStringLiteral("fair-1"), QStringLiteral("physio-1"),
                                           QStringLiteral("yoga-1/20250901T163000Z"),
                                           QStringLiteral("yoga-1/20250908T163000Z"),
                                           QStringLiteral("yoga-1/20250915T163000Z"),
                                           QStringLiteral("yoga-1/20250922T163000Z"),
                                           QStringLiteral("yoga-1/20250929T163000Z"),
                                           QStringLiteral("yoga-1/20251006T163000Z")}));

        // A moved occurrence keeps the name of its original start; an
        // excluded one, or a start the rule never gives, names nothing.
        const QStringList moved =
            describe({*store->event(QStringLiteral("weekly-1/20250324T170000Z"))});
        // The moved occurrence is found by its original start of 24 March at 17:00Z, but reports
        // the start it was moved to.
        QCOMPARE(moved, QStringList{QStringLiteral("Cours déplacé@2025-03-25T18:00:00Z")});
        // The 17 March date is excluded from the weekly series, so that name finds nothing.
        QVERIFY(!store->event(QStringLiteral("weekly-1/20250317T170000Z")));
        // 2 September is a Tuesday, outside the rule's Mondays, even though the time of day
        // matches.
        QVERIFY(!store->event(QStringLiteral("yoga-1/20250902T163000Z")));
        // 13 October would be the next Monday, but nothing is found there, so the series has ended
        // by then.
        QVERIFY(!store->event(QStringLiteral("yoga-1/20251013T163000Z")));
        // The series' own UID still names the series.
        QCOMPARE(store->event(QStringLiteral("yoga-1"))->start, utc("2025-09-01T16:30:00Z"));
    }

    // Each row gives the occurrence to remove, the file that holds its series, a window, the
    // occurrences of that title expected to remain, and the EXDATE lines expected in the series
    // afterwards.
    void oneOccurrenceRemoved_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QStringList>("exclusions");
        // 16:30Z on 8 September is 18:30 Paris summer time. The exclusion is written in the
        // series' own zone and local form.
        QTest::newRow("following its series")
            << QStringLiteral("yoga-1/20250908T163000Z") << QStringLiteral("home/yoga.ics")
            << utc("2025-09-01T00:00:00Z") << utc("2025-10-13T00:00:00Z")
            << QStringList{QStringLiteral("Yoga@2025-09-01T16:30:00Z"), QStringLiteral("Yoga@2025-09-15T16:30:00Z"),
                           QStringLiteral("Yoga@2025-09-22T16:30:00Z"), QStringLiteral("Yoga@2025-09-29T16:30:00Z"),
                           QStringLiteral("Yoga@2025-10-06T16:30:00Z")}
            << QStringList{QStringLiteral("EXDATE;TZID=Europe/Paris:20250908T183000")};
        // Whole days are named by their day, and excluded as days.
        QTest::newRow("a whole day")
            << QStringLiteral("market-1/20251108") << QStringLiteral("home/market.ics")
            << utc("2025-10-01T00:00:00Z") << utc("2025-12-01T00:00:00Z")
            << QStringList{QStringLiteral("Marché@2025-10-31T23:00:00Z"), QStringLiteral("Marché@2025-11-14T23:00:00Z"),
                           QStringLiteral("Marché@2025-11-21T23:00:00Z")}
            << QStringList{QStringLiteral("EXDATE;VALUE=DATE:20251108")};
        // Here the occurrence removed is one that had been moved. Its override VEVENT goes, and
        // its original start, 24 March at 18:00 Paris, joins the 17 March exclusion already there.
        QTest::newRow("changed on its own")
            << QStringLiteral("weekly-1/20250324T170000Z") << QStringLiteral("work/weekly.ics")
            << utc("2025-03-01T00:00:00Z") << utc("2025-04-30T00:00:00Z")
            << QStringList{QStringLiteral("Cours@2025-03-03T17:00:00Z"), QStringLiteral("Cours@2025-03-10T17:00:00Z"),
                           QStringLiteral("Cours@2025-03-31T16:00:00Z"), QStringLiteral("Cours@2025-04-07T16:00:00Z")}
            << QStringList{QStringLiteral("EXDATE;TZID=Europe/Paris:20250317T180000"),
                           QStringLiteral("EXDATE;TZID=Europe/Paris:20250324T180000")};
    }

    void oneOccurrenceRemoved()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, file);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QStringList, remaining);
        QFETCH(QStringList, exclusions);
        QTemporaryDir dir;
        copyFixtureCalendars(dir.path(), QStringLiteral("shared-calendar"));
        copyFixtureCalendars(dir.path());
        // filesUnder maps each file's path to its bytes. The file expected to change is dropped
        // from the map, and the rest is compared after removal to show no other file was touched.
        QMap<QString, QByteArray> others = filesUnder(dir.path());
        others.remove(file);
        auto store = storeOver(dir.path());
        store->removeEvent(identifier);

        QVERIFY(!store->event(identifier));
        QStringList listed = describe(store->events(from, to));
        // The title is taken from the first expected line, for example "Yoga@", and the listing is
        // filtered down to that title.
        const QString title = remaining.first().section(QLatin1Char('@'), 0, 0) + QLatin1Char('@');
        listed.removeIf([&](const QString &line) { return !line.startsWith(title); });
        QCOMPARE(listed, remaining);
        IcalPtr root = parseIcsFile(dir.filePath(file));
        // Exactly one VEVENT is left: no override was added, and in the row for a moved occurrence
        // its override was removed.
        QCOMPARE(icalcomponent_count_components(root.get(), ICAL_VEVENT_COMPONENT), 1);
        icalcomponent *series = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT);
        QCOMPARE(propertyLines(series, ICAL_EXDATE_PROPERTY), exclusions);
        // The RRULE remains, so the occurrence was excluded rather than the series being cut short
        // or deleted.
        QVERIFY(icalcomponent_get_first_property(series, ICAL_RRULE_PROPERTY));
        QMap<QString, QByteArray> after = filesUnder(dir.path());
        after.remove(file);
        QCOMPARE(after, others);
    }

    void oneOccurrenceChanged()
    {
        QTemporaryDir dir;
        copyFixtureCalendars(dir.path(), QStringLiteral("shared-calendar"));
        const QString path = dir.filePath(QStringLiteral("home/yoga.ics"));
        // Returns the serialized master VEVENT, the first one without a RECURRENCE-ID, or an empty
        // string if there is none. Comparing it before and after shows the master was not
        // rewritten.
        auto seriesText = [](const QString &file) {
            IcalPtr root = parseIcsFile(file);
            for (icalcomponent *event = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); event;
                 event = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
                if (!icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY))
                    return QString::fromUtf8(icalcomponent_as_ical_string(event));
            }
            return QString();
        };
        const QString seriesBefore = seriesText(path);
        auto store = storeOver(dir.path());

        // The third class moves to the Tuesday, an hour later.
        std::optional<CalendarEvent> third = store->event(QStringLiteral("yoga-1/20250915T163000Z"));
        QVERIFY(third);
        // 17:30Z on 16 September is 19:30 Paris summer time. This matches the override's DTSTART
        // checked below.
        third->start = utc("2025-09-16T17:30:00Z");
        third->end = utc("2025-09-16T18:30:00Z");
        store->saveEvent(*third);

        const QStringList expected{QStringLiteral("Yoga@2025-09-01T16:30:00Z"), QStringLiteral("Yoga@2025-09-08T16:30:00Z"),
                                   QStringLiteral("Yoga@2025-09-16T17:30:00Z"), QStringLiteral("Yoga@2025-09-22T16:30:00Z"),
                                   QStringLiteral("Yoga@2025-09-29T16:30:00Z"), QStringLiteral("Yoga@2025-10-06T16:30:00Z")};
        const QDateTime from = utc("2025-08-01T00:00:00Z");
        // A 120-day window from 1 August covers the whole series, and the filter keeps only the
        // Yoga lines.
        QStringList listed = describe(store->events(from, from.addDays(120)));
        listed.removeIf([](const QString &line) { return !line.startsWith(QStringLiteral("Yoga")); });
        QCOMPARE(listed, expected);
        QCOMPARE(seriesText(path), seriesBefore);

        IcalPtr root = parseIcsFile(path);
        QCOMPARE(icalcomponent_count_components(root.get(), ICAL_VEVENT_COMPONENT), 2);
        // The override is picked by its RECURRENCE-ID, whichever order the two VEVENTs were
        // written in.
        icalcomponent *own = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT);
        if (!icalcomponent_get_first_property(own, ICAL_RECURRENCEID_PROPERTY))
            own = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT);
        // The RECURRENCE-ID records the original start, 16:30Z, which is 18:30 Paris time, in the
        // series' zone.
        QCOMPARE(propertyLine(own, ICAL_RECURRENCEID_PROPERTY),
                 QStringLiteral("RECURRENCE-ID;TZID=Europe/Paris:20250915T183000"));
        QCOMPARE(propertyLine(own, ICAL_DTSTART_PROPERTY), QStringLiteral("DTSTART;TZID=Europe/Paris:20250916T193000"));
        QCOMPARE(propertyLine(own, ICAL_DTEND_PROPERTY), QStringLiteral("DTEND;TZID=Europe/Paris:20250916T203000"));
        // The notes were not edited, so the override carries the series' description, together
        // with its LANGUAGE parameter.
        QCOMPARE(propertyLine(own, ICAL_DESCRIPTION_PROPERTY), QStringLiteral("DESCRIPTION;LANGUAGE=fr:Tapis fourni"));
        QVERIFY(!icalcomponent_get_first_property(own, ICAL_RRULE_PROPERTY));
        // The override has no RRULE of its own, but does carry an alarm.
        QVERIFY(icalcomponent_get_first_component(own, ICAL_VALARM_COMPONENT));

        // Changed again, it is the same occurrence.
        third = store->event(QStringLiteral("yoga-1/20250915T163000Z"));
        // Looking up the original-start name again returns the moved start, so it is still the
        // same occurrence.
        QCOMPARE(third->start, utc("2025-09-16T17:30:00Z"));
        third->title = QStringLiteral("Yoga doux");
        store->saveEvent(*third);
        // Still two VEVENTs: the second save updates the existing override instead of adding
        // another.
        QCOMPARE(icalcomponent_count_components(parseIcsFile(path).get(), ICAL_VEVENT_COMPONENT), 2);
        QVERIFY(describe(store->events(from, from.addDays(120)))
                    .contains(QStringLiteral("Yoga doux@2025-09-16T17:30:00Z")));
        QCOMPARE(seriesText(path), seriesBefore);
    }

    void changesKeepWhatTheyDoNotChange_data()
    {
        QTest::addColumn<QDateTime>("start"); // invalid: unchanged
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("title"); // null: unchanged
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("lines"); // DTSTART, DTEND, SUMMARY, DESCRIPTION..., LOCATION
        const QString summary = QStringLiteral("SUMMARY;LANGUAGE=fr:Foire aux vins");
        const QString altrep = QStringLiteral("DESCRIPTION;ALTREP=\"http://example.org/foire.html\":Stands et dégustations");
        const QString english = QStringLiteral("DESCRIPTION;LANGUAGE=en:Stalls and tastings");
        const QString location = QStringLiteral("LOCATION;LANGUAGE=fr:Parc des expositions");
        // fair-1 is an all-day event whose DTEND date is exclusive. An end at local midnight on 23
        // September becomes DTEND 20250923, and every other line keeps its parameters.
        QTest::newRow("a later last day")
            << QDateTime() << local("2025-09-23T00:00:00") << QString() << QString()
            << QStringList{QStringLiteral("DTSTART;VALUE=DATE:20250920"), QStringLiteral("DTEND;VALUE=DATE:20250923"),
                           summary, altrep, english, location};
        QTest::newRow("an earlier first day")
            << local("2025-09-19T00:00:00") << QDateTime() << QString() << QString()
            << QStringList{QStringLiteral("DTSTART;VALUE=DATE:20250919"), QStringLiteral("DTEND;VALUE=DATE:20250922"),
                           summary, altrep, english, location};
        // A time of day makes a timed event of it, start and end alike.
        QTest::newRow("a time of day")
            << local("2025-09-20T10:00:00") << QDateTime() << QString() << QString()
            << QStringList{QStringLiteral("DTSTART:20250920T080000Z"), QStringLiteral("DTEND:20250921T220000Z"),
                           summary, altrep, english, location};
        QTest::newRow("a new title")
            << QDateTime() << QDateTime() << QStringLiteral("Foire d'automne") << QString()
            << QStringList{QStringLiteral("DTSTART;VALUE=DATE:20250920"), QStringLiteral("DTEND;VALUE=DATE:20250922"),
                           QStringLiteral("SUMMARY;LANGUAGE=fr:Foire d'automne"), altrep, english, location};
        // The new text has no alternative representation; the other language stays.
        QTest::newRow("new notes")
            << QDateTime() << QDateTime() << QString() << QStringLiteral("Entrée libre")
            << QStringList{QStringLiteral("DTSTART;VALUE=DATE:20250920"), QStringLiteral("DTEND;VALUE=DATE:20250922"),
                           summary, QStringLiteral("DESCRIPTION:Entrée libre"), english, location};
    }

    void changesKeepWhatTheyDoNotChange()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, title);
        QFETCH(QString, notes);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        copyFixtureCalendars(dir.path(), QStringLiteral("shared-calendar"));
        auto store = storeOver(dir.path());
        std::optional<CalendarEvent> fair = store->event(QStringLiteral("fair-1"));
        QVERIFY(fair);
        // An invalid date or a null string in the row leaves that field as it was read, so each
        // row changes only what it names.
        if (start.isValid())
            fair->start = start;
        if (end.isValid())
            fair->end = end;
        if (!title.isNull())
            fair->title = title;
        if (!notes.isNull())
            fair->notes = notes;
        store->saveEvent(*fair);

        IcalPtr root = parseIcsFile(dir.filePath(QStringLiteral("home/fair.ics")));
        icalcomponent *vevent = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT);
        // The lines are joined in the same fixed order as the row's lines column: DTSTART, DTEND,
        // SUMMARY, every DESCRIPTION, then LOCATION.
        const QStringList written = propertyLines(vevent, ICAL_DTSTART_PROPERTY) + propertyLines(vevent, ICAL_DTEND_PROPERTY)
            + propertyLines(vevent, ICAL_SUMMARY_PROPERTY) + propertyLines(vevent, ICAL_DESCRIPTION_PROPERTY)
            + propertyLines(vevent, ICAL_LOCATION_PROPERTY);
        QCOMPARE(written, lines);
    }

    void emptyTextsLeaveAnItemWritable()
    {
        QTemporaryDir dir;
        copyFixtureCalendars(dir.path(), QStringLiteral("shared-calendar"));
        const QString path = dir.filePath(QStringLiteral("home/physio.ics"));
        auto store = storeOver(dir.path());
        std::optional<CalendarEvent> physio = store->event(QStringLiteral("physio-1"));
        QVERIFY(physio);
        // physio-1's empty location reads back as no location, like damaged-1's. Here, though, the
        // item is still expected to stay writable.
        QCOMPARE(physio->location, std::nullopt);
        physio->title = QStringLiteral("Kiné du genou");
        store->saveEvent(*physio);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // X-LIC properties are what libical adds to record parse errors. None may be written back
        // into the file; on failure, the file's text is printed.
        QVERIFY2(!written.contains("X-LIC"), written.constData());
        QCOMPARE(store->event(QStringLiteral("physio-1"))->title, QStringLiteral("Kiné du genou"));
        // Removing the item deletes its file, which shows it was never treated as read-only.
        store->removeEvent(QStringLiteral("physio-1"));
        QVERIFY(!QFile::exists(path));
    }

    void itemsOtherClientsWrite_data()
    {
        QTest::addColumn<QByteArray>("lines"); // of one VEVENT, after its UID
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QStringList>("expected"); // besides "Réunion@2025-09-10T09:30:00Z"
        // Each row adds one rule item to a folder that also holds a meeting on 10 September at
        // 09:30Z.
        const QDateTime day = utc("2025-09-10T00:00:00Z");
        // Rules that can never match: the parser would try every step of
        // centuries. The rest of the calendar is listed all the same.
        QTest::newRow("every hour of 30 February")
            << QByteArray("DTSTART:20150301T100000Z\r\nRRULE:FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30\r\n") << day
            << day.addDays(1) << QStringList{};
        QTest::newRow("every minute of 30 February")
            << QByteArray("DTSTART:20150301T100000Z\r\nRRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30\r\n") << day
            << day.addDays(1) << QStringList{};
        QTest::newRow("three minutes of 30 February")
            << QByteArray("DTSTART:20150301T100000Z\r\nRRULE:FREQ=MINUTELY;COUNT=3;BYMONTH=2;BYMONTHDAY=30\r\n")
            << day << day.addDays(1) << QStringList{};
        // Frequent rules far from their start still give the right steps.
        QTest::newRow("every seven minutes for ten years")
            << QByteArray("DTSTART:20150101T000000Z\r\nRRULE:FREQ=MINUTELY;INTERVAL=7\r\n")
            << utc("2025-09-10T12:00:00Z") << utc("2025-09-10T12:20:00Z")
            << QStringList{QStringLiteral("Rythme@2025-09-10T12:06:00Z"), QStringLiteral("Rythme@2025-09-10T12:13:00Z")};
        // From 1 March at 10:00Z to 10 September at 00:00Z is 193 days, or 4632 hours minus 10,
        // which is 4622 hours. 4622 mod 5 is 2, so the first step is at 03:00, then 08:00; 13:00
        // is past the window.
        QTest::newRow("every five hours")
            << QByteArray("DTSTART:20250301T100000Z\r\nRRULE:FREQ=HOURLY;INTERVAL=5\r\n") << day
            << utc("2025-09-10T12:00:00Z")
            << QStringList{QStringLiteral("Rythme@2025-09-10T03:00:00Z"), QStringLiteral("Rythme@2025-09-10T08:00:00Z")};
        // A local time the clocks skip is the instant they moved.
        QTest::newRow("in the hour skipped in spring")
            << QByteArray("DTSTART:20250330T023000\r\nDTEND:20250330T033000\r\n") << utc("2025-03-30T00:00:00Z")
            << utc("2025-03-31T00:00:00Z") << QStringList{QStringLiteral("Rythme@2025-03-30T01:00:00Z")};
    }

    void itemsOtherClientsWrite()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("club")));
        // Wraps the given VEVENT lines in a minimal VCALENDAR written under another product's
        // PRODID.
        auto write = [&](const QString &name, const QByteArray &event) {
            QFile file(dir.filePath(QStringLiteral("club/") + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\n" + event
                       + "END:VEVENT\r\nEND:VCALENDAR\r\n");
        };
        write(QStringLiteral("rule.ics"), "UID:rule-1\r\nDTSTAMP:20150101T000000Z\r\nSUMMARY:Rythme\r\n" + lines);
        write(QStringLiteral("meeting.ics"), "UID:meeting-1\r\nDTSTAMP:20250101T000000Z\r\nSUMMARY:Réunion\r\n"
                                             "DTSTART:20250910T093000Z\r\nDTEND:20250910T100000Z\r\n");
        QStringList listed = describe(storeOver(dir.path())->events(from, to));
        // The meeting is removed from both lists so that each row compares only the rule's
        // occurrences.
        listed.removeAll(QStringLiteral("Réunion@2025-09-10T09:30:00Z"));
        expected.removeAll(QStringLiteral("Réunion@2025-09-10T09:30:00Z"));
        QCOMPARE(listed, expected);
        // When the window covers 09:30Z, the meeting must still be listed, so a rule that never
        // matches does not hide the rest of the calendar.
        if (from <= utc("2025-09-10T09:30:00Z") && to > utc("2025-09-10T09:30:00Z"))
            QVERIFY(describe(storeOver(dir.path())->events(from, to)).contains(QStringLiteral("Réunion@2025-09-10T09:30:00Z")));
    }

    void calendarsThatCannotBeRead()
    {
        // This branch runs when the test has been relaunched as the other user. The parent branch
        // below builds the folders it reads.
        if (AsNobody::isChild()) {
            // Made by root, out of this user's reach.
            const QString base = qEnvironmentVariable("HOME") + QStringLiteral("/..");
            const QDateTime from = utc("2025-03-14T00:00:00Z");
            const QDateTime to = utc("2025-03-15T00:00:00Z");
            for (const QString &locked : {QStringLiteral("/locked-root")}) {
                auto store = storeOver(base + locked);
                try {
                    // A root that cannot be read must throw Unreadable, not be listed as empty.
                    store->events(from, to);
                    QFAIL("a calendars folder that cannot be read was listed as empty");
                } catch (const EventStoreError &error) {
                    QCOMPARE(error.kind(), EventStoreError::Kind::Unreadable);
                }
            }
            QStringList unreadable;
            // The third argument collects a description of each part that could not be read, while
            // everything readable is still listed.
            const QStringList listed = describe(storeOver(base + QStringLiteral("/partly"))->events(from, to, &unreadable));
            QVERIFY(listed.contains(QStringLiteral("Dentiste@2025-03-14T08:30:00Z")));
            QVERIFY(!listed.contains(QStringLiteral("Point@2025-03-14T11:00:00Z")));
            unreadable.sort();
            // An unreadable folder and an unreadable file are reported by their paths relative to
            // the root, each with its reason.
            QCOMPARE(unreadable, (QStringList{QStringLiteral("perso (dossier illisible)"),
                                              QStringLiteral("work/zoned.ics (accès refusé)")}));
            return;
        }
        // A file where the folder should be.
        QTemporaryDir dir;
        // A plain, empty file stands where the calendars folder should be. Each of the three calls
        // below must throw Unreadable.
        const QString file = dir.filePath(QStringLiteral("calendars"));
        QFile(file).open(QIODevice::WriteOnly);
        auto store = storeOver(file);
        // Listing events, listing calendars and asking for the default calendar are each checked
        // separately.
        for (const auto &call : std::initializer_list<std::function<void()>>{
                 [&] { store->events(utc("2025-03-14T00:00:00Z"), utc("2025-03-15T00:00:00Z")); },
                 [&] { store->calendars(); }, [&] { store->defaultCalendarForNewEvents(); }}) {
            try {
                call();
                QFAIL("a file was read as a calendars folder");
            } catch (const EventStoreError &error) {
                QCOMPARE(error.kind(), EventStoreError::Kind::Unreadable);
            }
        }

        if (!AsNobody::available())
            QSKIP("Needs root, a \"nobody\" account and an executable others can run, to make folders another user cannot read");
        QVERIFY(AsNobody::letIn(dir.path()));
        const QString home = dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        QVERIFY(AsNobody::giveAway(home));
        copyFixtureCalendars(dir.filePath(QStringLiteral("locked-root")));
        // 0x7700 is mode 0700, so only the owner can enter locked-root.
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("locked-root")), QFileDevice::Permissions(0x7700)));
        const QString partly = dir.filePath(QStringLiteral("partly"));
        copyFixtureCalendars(partly);
        // partly and work can be entered by others. work's files are 0644, except zoned.ics, which
        // is set to 0600 next, and perso is closed at 0700.
        QVERIFY(QFile::setPermissions(partly, QFileDevice::Permissions(0x7755)));
        QVERIFY(QFile::setPermissions(partly + QStringLiteral("/work"), QFileDevice::Permissions(0x7755)));
        for (const QString &name : QDir(partly + QStringLiteral("/work")).entryList(QDir::Files))
            QVERIFY(QFile::setPermissions(partly + QStringLiteral("/work/") + name, QFileDevice::Permissions(0x6644)));
        QVERIFY(QFile::setPermissions(partly + QStringLiteral("/work/zoned.ics"), QFileDevice::Permissions(0x6600)));
        QVERIFY(QFile::setPermissions(partly + QStringLiteral("/perso"), QFileDevice::Permissions(0x7700)));
        QByteArray output;
        // Reruns this same slot as the other user, with home passed as its home. The child's
        // output is shown if the run fails.
        QVERIFY2(AsNobody::run("TstCalendarStore", "calendarsThatCannotBeRead", home, &output), output.constData());
    }
};

TARNEL_TEST(TstCalendarStore)
#include "tst_calendarstore.moc"
