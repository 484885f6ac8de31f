/*
 * Tests the calendar-folder agent tools (list, create, update, delete) and the reminder tool's
 * schema. Each test builds a VdirEventStore over fixture calendars copied into a temporary folder,
 * wraps it in a CalendarFolderAPI, and either finds a tool by name and awaits its execute task or
 * calls the runCalendarFolder* functions directly. The test then checks the answer text and reads
 * the store back, or compares file bytes. HeldStore and LeavingLayer wrap the store so a create
 * can be paused inside a worker while the API object is torn down. init and cleanup set and reset
 * the app language around every test, so expected answers are in French unless a test switches.
 */
#include "tools/CalendarFolderAPI.h"
#include "tools/CalendarFolderError.h"
#include "tools/CalendarFolderTools.h"
#include "AwaitTask.h"
#include "tools/Geocoder.h"
#include "ManualScheduler.h"
#include "tools/ReminderTool.h"
#include "TestRegistry.h"
#include "core/TextLanguage.h"
#include "core/UserDefaults.h"
#include "tst_calendarsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QNetworkAccessManager>
#include <QSemaphore>
#include <QSet>
#include <QTest>

namespace {

// Text ending in Z keeps that instant, while text with no offset is read as local time before
// conversion. So the tool answers and the expected instants below both depend on the test
// machine's zone.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// Malformed text, or JSON whose top level is not an object, gives an empty object rather than
// failing, so a typo in a row shows up as a tool answer mismatch.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Settings of the test's own, in a file apart from the calendars.
struct OwnSettings
{
    // Declared before settings so the folder exists when settings is built from a path inside it;
    // swapping the two members would hand UserDefaults a path in a folder not yet created.
    QTemporaryDir settingsDir;
    UserDefaults settings{settingsDir.filePath(QStringLiteral("Tarnel.conf"))};
};

// Inheriting OwnSettings makes settings ready before the constructor body passes it to the API.
struct Fixture : OwnSettings
{
    QTemporaryDir dir;
    std::shared_ptr<SettableCalendarAccess> access = std::make_shared<SettableCalendarAccess>();
    // Shared with api, so the tests can read and write events directly behind the tools' back.
    std::shared_ptr<VdirEventStore> store;
    // Declared before tools, so it is destroyed after them; the tools are built from a reference
    // to it.
    std::unique_ptr<CalendarFolderAPI> api;
    AgentToolList tools;

    // Order matters: calendars are copied before the store is pointed at the folder, and api
    // exists before calendarFolderTools reads it.
    Fixture()
    {
        copyFixtureCalendars(dir.path());
        store = storeOver(dir.path());
        api = std::make_unique<CalendarFolderAPI>(store, access, settings);
        tools = calendarFolderTools(*api);
    }

    // Runs the tool synchronously by awaiting its task; a name with no tool aborts the whole test
    // binary through qFatal instead of failing one case.
    TaskOutcome<QString> run(const QString &name, const QJsonObject &args)
    {
        for (const AgentTool &tool : std::as_const(tools)) {
            if (tool.name == name)
                return awaitTask(tool.execute(args));
        }
        qFatal("no tool %s", qPrintable(name));
    }

    // The events whose title is `title`, from `from` on for a year.
    QList<CalendarEvent> titled(const QString &title, const QDateTime &from = utc("2025-01-01T00:00:00Z"))
    {
        QList<CalendarEvent> found;
        // Looks 366 days ahead of from, so a search from 2025-01-01 covers all of 2025 and the
        // first day of 2026.
        for (const CalendarEvent &event : store->events(from, from.addDays(366))) {
            if (event.title == title)
                found.append(event);
        }
        return found;
    }
};

// The calendar folders, holding the first lookup of the calendar for new
// events until let go: a tool's work is then in flight on a worker.
class HeldStore final : public EventStore
{
public:
    // Every call is forwarded to inner, so the held store sees the same folders as an unwrapped
    // one.
    explicit HeldStore(std::shared_ptr<EventStore> inner)
        : m_inner(std::move(inner))
    {
    }

    // Released when the held lookup has begun.
    QSemaphore entered;
    // Incremented only after the inner save returns, so it counts completed saves, not attempts.
    int saved = 0;

    // Adds one permit to the gate; each held lookup consumes one, so one letGo frees exactly one
    // waiting call.
    void letGo() { m_gate.release(); }

    QList<EventCalendar> calendars() override { return m_inner->calendars(); }
    std::optional<EventCalendar> defaultCalendarForNewEvents() override
    {
        // Signals before blocking, so the test thread learns the worker has reached this point and
        // is now stuck on the gate.
        entered.release();
        // The gate starts with no permits, so the call waits here until letGo; every call to this
        // method is held this way, not only the first.
        m_gate.acquire();
        return m_inner->defaultCalendarForNewEvents();
    }
    std::optional<EventCalendar> defaultCalendarForNewReminders() override
    {
        return m_inner->defaultCalendarForNewReminders();
    }
    QList<CalendarEvent> events(const QDateTime &start, const QDateTime &end, QStringList *unreadable) override
    {
        return m_inner->events(start, end, unreadable);
    }
    std::optional<CalendarEvent> event(const QString &identifier) override { return m_inner->event(identifier); }
    void saveEvent(CalendarEvent &event) override
    {
        m_inner->saveEvent(event);
        ++saved;
    }
    void removeEvent(const QString &identifier) override { m_inner->removeEvent(identifier); }
    QString saveReminder(const NewReminder &reminder) override { return m_inner->saveReminder(reminder); }

private:
    std::shared_ptr<EventStore> m_inner;
    // Default-constructed with zero resources, which is what makes the first acquire block.
    QSemaphore m_gate;
};

// A calendar layer over a held store that lets the store go on as soon as
// the layer starts to go, as a quit in the middle of a tool call does.
class LeavingLayer final : public CalendarFolderAPI
{
public:
    // The same held store goes to the base as its EventStore and is kept here as a HeldStore so
    // the destructor can open its gate.
    LeavingLayer(std::shared_ptr<HeldStore> store, UserDefaults &settings)
        : CalendarFolderAPI(store, std::make_shared<SettableCalendarAccess>(), settings)
        , m_held(std::move(store))
    {
    }
    // The derived destructor body runs before the CalendarFolderAPI destructor, so the gate opens
    // first; the test then expects the base teardown to wait for the pending save rather than
    // leave the worker touching a dead API.
    ~LeavingLayer() override { m_held->letGo(); }

private:
    std::shared_ptr<HeldStore> m_held;
};

} // namespace

class TstCalendarTools : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and cleanup after, so a test that switches language cannot
    // leak it into the next.
    void init() { TextLanguage::setAppLanguage(QStringLiteral("fr")); }
    void cleanup() { TextLanguage::setAppLanguage(std::nullopt); }

    // The four calendar tools must come in list, create, update, delete order, each with id equal
    // to name and category calendar; other tests index tools by this order.
    void records()
    {
        Fixture fixture;
        QStringList names;
        for (const AgentTool &tool : std::as_const(fixture.tools)) {
            names.append(tool.name);
            QCOMPARE(tool.id, tool.name);
            QCOMPARE(tool.category, QStringLiteral("calendar"));
            QCOMPARE(tool.parametersSchema.value(QStringLiteral("type")).toString(), QStringLiteral("object"));
        }
        QCOMPARE(names, (QStringList{QStringLiteral("apple_calendar_list"), QStringLiteral("apple_calendar_create"),
                                     QStringLiteral("apple_calendar_update"), QStringLiteral("apple_calendar_delete")}));
        // Listing has no required parameters; create requires title and both dates.
        QVERIFY(!fixture.tools.at(0).parametersSchema.contains(QStringLiteral("required")));
        QCOMPARE(fixture.tools.at(1).parametersSchema.value(QStringLiteral("required")).toArray(),
                 QJsonArray({QStringLiteral("title"), QStringLiteral("start_date"), QStringLiteral("end_date")}));
        // Create takes six properties and update five.
        QCOMPARE(fixture.tools.at(1).parametersSchema.value(QStringLiteral("properties")).toObject().keys().size(), 6);
        QCOMPARE(fixture.tools.at(2).parametersSchema.value(QStringLiteral("properties")).toObject().keys().size(), 5);

        // The reminder tool needs a Geocoder, built here on a manual clock and a network manager;
        // only its schema and category are examined.
        ManualScheduler clock;
        QNetworkAccessManager network;
        Geocoder geocoder(clock, network);
        const AgentTool reminder = reminderCreateTool(*fixture.api, geocoder);
        // Unlike the calendar tools, the reminder tool is filed under system.
        QCOMPARE(reminder.category, QStringLiteral("system"));
        // Priority and repetition go as the words the body reads.
        const QJsonObject properties = reminder.parametersSchema.value(QStringLiteral("properties")).toObject();
        // Keys come back sorted from QJsonObject, so this is an alphabetical list, not the
        // schema's declared order.
        QCOMPARE(properties.keys(), (QStringList{"due_date", "early_reminder", "location", "notes", "priority",
                                                 "repeat_frequency", "title"}));
        QCOMPARE(properties.value(QStringLiteral("priority")).toObject().value(QStringLiteral("type")).toString(),
                 QStringLiteral("string"));
        // Title is the only required reminder field.
        QCOMPARE(reminder.parametersSchema.value(QStringLiteral("required")).toArray(), QJsonArray({QStringLiteral("title")}));
    }

    // Each row gives the list arguments and the whole expected answer, numbered lines joined by
    // newlines with identifiers in brackets.
    void list_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("expected");
        // A window from 12:30 still lists the all-day event shown at 00:00, since that event spans
        // the whole day.
        QTest::newRow("a day")
            << json(R"({"start_date":"2025-03-14T12:30","end_date":"2025-03-14T23:00"})")
            << QStringLiteral("1. Anniversaire \u2014 ven. 14 mars 00:00 [id:allday-1]\n"
                              "2. Appel New York \u2014 ven. 14 mars 14:00 [id:zoned-1]");
        // Only a start: the day after it, not after now.
        QTest::newRow("start only")
            << json(R"({"start_date":"2025-03-31T00:00"})")
            << QStringLiteral("1. Cours \u2014 lun. 31 mars 18:00 [id:weekly-1/20250331T160000Z]");
        // A date the tool cannot read is treated like a missing end, so the answer matches the
        // start-only row.
        QTest::newRow("unreadable end counts as absent")
            << json(R"({"start_date":"2025-03-31T00:00","end_date":"31/03/2025"})")
            << QStringLiteral("1. Cours \u2014 lun. 31 mars 18:00 [id:weekly-1/20250331T160000Z]");
        // The moved occurrence is named by the start it was moved from.
        QTest::newRow("a moved occurrence")
            << json(R"({"start_date":"2025-03-25T00:00","end_date":"2025-03-26T00:00"})")
            << QStringLiteral("1. Cours d\u00e9plac\u00e9 \u2014 mar. 25 mars 19:00 [id:weekly-1/20250324T170000Z]");
        // A local time the clocks skip is the instant they moved (03:00).
        QTest::newRow("from the hour skipped in spring")
            << json(R"({"start_date":"2025-03-30T02:30:00","end_date":"2025-03-31T18:30"})")
            << QStringLiteral("1. Cours \u2014 lun. 31 mars 18:00 [id:weekly-1/20250331T160000Z]");
        // An empty period is a normal answer text, not an error.
        QTest::newRow("nothing then") << json(R"({"start_date":"2031-01-01"})")
                                      << QStringLiteral("Aucun événement pour cette période");
    }

    void list()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, expected);
        Fixture fixture;
        const TaskOutcome<QString> answer = fixture.run(QStringLiteral("apple_calendar_list"), args);
        // Every row must succeed; answer.value is dereferenced only after that check.
        QVERIFY(!answer.error);
        QCOMPARE(*answer.value, expected);
    }

    // Twelve ten-minute slots are written straight to the store from 08:00Z; slot i starts at
    // 08:00Z plus i times 600 seconds, so slot 9 is 09:30Z. The listing must stop after ten lines.
    void listStopsAtTen()
    {
        Fixture fixture;
        for (int i = 0; i < 12; ++i) {
            CalendarEvent event;
            event.title = QStringLiteral("Créneau %1").arg(i);
            event.start = utc("2031-01-01T08:00:00Z").addSecs(i * 600);
            event.end = event.start.addSecs(600);
            // Events saved without a calendar would have nowhere to go, so each takes the store's
            // default.
            event.calendar = fixture.store->defaultCalendarForNewEvents();
            fixture.store->saveEvent(event);
        }
        const QString answer =
            *fixture.run(QStringLiteral("apple_calendar_list"), json(R"({"start_date":"2031-01-01"})")).value;
        const QStringList lines = answer.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 10);
        // 08:00Z shows as 09:00, the listing being in local time on the test machine.
        QVERIFY(lines.first().startsWith(QStringLiteral("1. Créneau 0 \u2014 mer. 1 janv. 09:00 [id:")));
        QVERIFY(lines.last().startsWith(QStringLiteral("10. Créneau 9 ")));
    }

    // folder is the id of the calendar the event must land in; start and end are the stored UTC
    // instants.
    void create_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        // The lowercase name still picks the calendar titled Travail, stored in folder work; local
        // 10:00 becomes 09:00Z.
        QTest::newRow("named calendar, any case")
            << json(R"({"title":"Revue","start_date":"2031-02-03T10:00:00","end_date":"2031-02-03T11:30:00",)"
                    R"("calendar":"travail","location":"Salle 2","notes":"Budget"})")
            << QStringLiteral("Événement créé : Revue (Travail)") << QStringLiteral("work")
            << utc("2031-02-03T09:00:00Z") << utc("2031-02-03T10:30:00Z");
        // A calendar name that matches none falls back to the default, perso, without an error.
        QTest::newRow("unknown calendar: the default")
            << json(R"({"title":"Revue","start_date":"2031-02-03T10:00:00Z","end_date":"2031-02-03T11:00:00Z",)"
                    R"("calendar":"Nowhere"})")
            << QStringLiteral("Événement créé : Revue (perso)") << QStringLiteral("perso")
            << utc("2031-02-03T10:00:00Z") << utc("2031-02-03T11:00:00Z");
        // Dates alone are read as local midnights, here 2031-02-03 00:00 becoming
        // 2031-02-02T23:00Z.
        QTest::newRow("empty calendar: the default")
            << json(R"({"title":"Revue","start_date":"2031-02-03","end_date":"2031-02-04","calendar":""})")
            << QStringLiteral("Événement créé : Revue (perso)") << QStringLiteral("perso")
            << utc("2031-02-02T23:00:00Z") << utc("2031-02-03T23:00:00Z");
        // Only a start: an hour from that start, not from now.
        QTest::newRow("start only")
            << json(R"({"title":"Revue","start_date":"2031-06-01T09:00:00Z"})")
            << QStringLiteral("Événement créé : Revue (perso)") << QStringLiteral("perso")
            << utc("2031-06-01T09:00:00Z") << utc("2031-06-01T10:00:00Z");
        // A non-string end is ignored, so the event gets the one-hour length of the start-only
        // row.
        QTest::newRow("a number for the end counts as absent")
            << json(R"({"title":"Revue","start_date":"2031-06-01T09:00:00Z","end_date":20310601})")
            << QStringLiteral("Événement créé : Revue (perso)") << QStringLiteral("perso")
            << utc("2031-06-01T09:00:00Z") << utc("2031-06-01T10:00:00Z");
    }

    void create()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, expected);
        QFETCH(QString, folder);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        Fixture fixture;
        const TaskOutcome<QString> answer = fixture.run(QStringLiteral("apple_calendar_create"), args);
        QVERIFY(!answer.error);
        QCOMPARE(*answer.value, expected);
        // Searches a year from 2031-01-01, which covers every row's start, and expects exactly one
        // new Revue.
        const QList<CalendarEvent> made = fixture.titled(QStringLiteral("Revue"), utc("2031-01-01T00:00:00Z"));
        QCOMPARE(made.size(), 1);
        QCOMPARE(made.first().calendar->id, folder);
        QCOMPARE(made.first().start, start);
        QCOMPARE(made.first().end, end);
        // Location is stored only when the arguments carry one.
        QCOMPARE(made.first().location, args.contains(QStringLiteral("location")) ? std::optional(QStringLiteral("Salle 2"))
                                                                                  : std::nullopt);
    }

    // The calendar layer goes while a tool's work runs on its workers: it
    // waits for that work, which ends with the event saved, before anything
    // the work reaches is gone.
    void layerGoesWhileAToolWrites()
    {
        // Built by hand instead of through Fixture, because the API must be a LeavingLayer over a
        // HeldStore.
        QTemporaryDir dir;
        copyFixtureCalendars(dir.path());
        OwnSettings own;
        const auto store = std::make_shared<HeldStore>(storeOver(dir.path()));
        auto layer = std::make_unique<LeavingLayer>(store, own.settings);
        AgentToolList tools = calendarFolderTools(*layer);
        // Index 1 is the create tool by the order records checks; the call starts and its work
        // reaches the held lookup on a worker.
        QCoro::Task<QString> call = tools.at(1).execute(
            json(R"({"title":"Départ","start_date":"2031-06-01T09:00:00Z","end_date":"2031-06-01T10:00:00Z"})"));
        // Waits up to ten seconds for that worker to be inside defaultCalendarForNewEvents and
        // blocked.
        QVERIFY(store->entered.tryAcquire(1, 10000));

        // The tools refer to the layer, so they are dropped before it.
        tools.clear();
        // Destroying the layer opens the gate and then runs the base teardown, which must not
        // return until the held create has finished.
        layer.reset();
        // The save has already happened by the time reset returns, which is the point of the test.
        QCOMPARE(store->saved, 1);
        // The coroutine still needs the event loop to deliver its result, so this spins until it
        // is ready.
        QTRY_VERIFY(call.isReady());
        QCOMPARE(*awaitTask(std::move(call)).value, QStringLiteral("Événement créé : Départ (perso)"));
    }

    // Both the stored app_language setting and the global language are set to English; cleanup
    // puts the global one back.
    void createInEnglishWithoutTitle()
    {
        Fixture fixture;
        fixture.settings.setValue(QStringLiteral("app_language"), QStringLiteral("en"));
        TextLanguage::setAppLanguage(QStringLiteral("en"));
        // No title leaves an empty name between two spaces, and no end still creates the event.
        QCOMPARE(*fixture.run(QStringLiteral("apple_calendar_create"),
                              json(R"({"start_date":"2031-06-01T09:00:00Z"})")).value,
                 QStringLiteral("Event created :  (perso)"));
    }

    // An end an hour before the start must come back as the store's EndBeforeStart error.
    void createRefusedByTheStore()
    {
        Fixture fixture;
        const TaskOutcome<QString> answer =
            fixture.run(QStringLiteral("apple_calendar_create"),
                        json(R"({"title":"Revue","start_date":"2031-06-01T09:00:00Z","end_date":"2031-06-01T08:00:00Z"})"));
        QCOMPARE(answer.errorAs<EventStoreError>()->kind(), EventStoreError::Kind::EndBeforeStart);
        // Nothing is left behind from a refused create.
        QVERIFY(fixture.titled(QStringLiteral("Revue")).isEmpty());
    }

    // Every row updates or targets single-1, which starts as Dentiste, 08:30Z to 09:30Z, at
    // Cabinet.
    void update_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("expected");
        // A null title means the event must end with no title at all.
        QTest::addColumn<QString>("title"); // null: no event by that name afterwards
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        // Only the title changes; the times stay as they were.
        QTest::newRow("new title") << json(R"({"event_id":"single-1","title":"Orthodontiste"})")
                                   << QStringLiteral("Evenement modifie : Orthodontiste") << QStringLiteral("Orthodontiste")
                                   << utc("2025-03-14T08:30:00Z") << utc("2025-03-14T09:30:00Z");
        // Start and end are independent; an unreadable date changes nothing.
        QTest::newRow("earlier start keeps the end")
            << json(R"({"event_id":"single-1","start_date":"2025-03-14T08:00:00","end_date":"demain"})")
            << QStringLiteral("Evenement modifie : Dentiste") << QStringLiteral("Dentiste")
            << utc("2025-03-14T07:00:00Z") << utc("2025-03-14T09:30:00Z");
        // Both times given with Z are stored as written.
        QTest::newRow("both times") << json(R"({"event_id":"single-1","start_date":"2025-03-15T10:00:00Z",)"
                                            R"("end_date":"2025-03-15T11:00:00Z"})")
                                    << QStringLiteral("Evenement modifie : Dentiste") << QStringLiteral("Dentiste")
                                    << utc("2025-03-15T10:00:00Z") << utc("2025-03-15T11:00:00Z");
        // An empty title clears it rather than setting it to an empty string; invalid times skip
        // the time checks.
        QTest::newRow("empty title clears it") << json(R"({"event_id":"single-1","title":""})")
                                               << QStringLiteral("Evenement modifie : ") << QString()
                                               << QDateTime() << QDateTime();
        // A missing or unknown id is a normal answer, not an error, and single-1 is left
        // untouched.
        QTest::newRow("no id") << json(R"({"title":"X"})") << QStringLiteral("Evenement introuvable")
                               << QStringLiteral("Dentiste") << utc("2025-03-14T08:30:00Z")
                               << utc("2025-03-14T09:30:00Z");
        QTest::newRow("unknown id") << json(R"({"event_id":"nope","title":"X"})")
                                    << QStringLiteral("Evenement introuvable") << QStringLiteral("Dentiste")
                                    << utc("2025-03-14T08:30:00Z") << utc("2025-03-14T09:30:00Z");
    }

    void update()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, expected);
        QFETCH(QString, title);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        Fixture fixture;
        const TaskOutcome<QString> answer = fixture.run(QStringLiteral("apple_calendar_update"), args);
        QVERIFY(!answer.error);
        QCOMPARE(*answer.value, expected);
        // Reads single-1 after every row, including the ones that targeted no event.
        const std::optional<CalendarEvent> event = fixture.store->event(QStringLiteral("single-1"));
        QVERIFY(event);
        QCOMPARE(event->title, title.isNull() ? std::nullopt : std::optional(title));
        if (start.isValid()) {
            QCOMPARE(event->start, start);
            QCOMPARE(event->end, end);
        }
        // No row passes a location, so it must survive every update.
        QCOMPARE(event->location, QStringLiteral("Cabinet"));
    }

    // Moving only the start to 12:00Z puts it after the kept 09:30Z end, so the update is refused
    // and the start stays 08:30Z.
    void updatePastTheEndIsRefused()
    {
        Fixture fixture;
        const TaskOutcome<QString> answer = fixture.run(
            QStringLiteral("apple_calendar_update"), json(R"({"event_id":"single-1","start_date":"2025-03-14T12:00:00Z"})"));
        QCOMPARE(answer.errorAs<EventStoreError>()->kind(), EventStoreError::Kind::EndBeforeStart);
        QCOMPARE(fixture.store->event(QStringLiteral("single-1"))->start, utc("2025-03-14T08:30:00Z"));
    }

    // After one delete, an empty argument object and a numeric id both give the not-found text,
    // not an error.
    void remove()
    {
        Fixture fixture;
        QCOMPARE(*fixture.run(QStringLiteral("apple_calendar_delete"), json(R"({"event_id":"zoned-1"})")).value,
                 QStringLiteral("Evenement supprime : Appel New York"));
        QVERIFY(!fixture.store->event(QStringLiteral("zoned-1")));
        QCOMPARE(*fixture.run(QStringLiteral("apple_calendar_delete"), json(R"({})")).value,
                 QStringLiteral("Evenement introuvable"));
        QCOMPARE(*fixture.run(QStringLiteral("apple_calendar_delete"), json(R"({"event_id":42})")).value,
                 QStringLiteral("Evenement introuvable"));
    }

    // Six weeks of a class that another client wrote: the user drops one and
    // moves another; nothing else in the calendars changes.
    void weeklyClassAsAUserChangesIt()
    {
        // The shared set and the default set are copied into one root, so both clients' calendars
        // are listed together.
        QTemporaryDir dir;
        copyFixtureCalendars(dir.path(), QStringLiteral("shared-calendar"));
        copyFixtureCalendars(dir.path());
        auto store = storeOver(dir.path());
        OwnSettings own;
        CalendarFolderAPI api(store, std::make_shared<SettableCalendarAccess>(), own.settings);
        // Byte snapshot of every file, to prove later that only one file changed.
        const QMap<QString, QByteArray> before = filesUnder(dir.path());
        const QJsonObject sixWeeks = json(R"({"start_date":"2025-09-01","end_date":"2025-10-13"})");
        // Lists six weeks through the list function and keeps the lines for the class.
        auto yogaLines = [&] {
            QStringList lines = awaitTask(runCalendarFolderList(sixWeeks, api)).value->split(QLatin1Char('\n'));
            lines.removeIf([](const QString &line) { return !line.contains(QStringLiteral(". Yoga")); });
            return lines;
        };
        // Takes the text after [id: and drops the closing bracket, for example
        // weekly-1/20250331T160000Z from a line ending [id:weekly-1/20250331T160000Z].
        auto identifierIn = [](const QString &line) {
            return line.section(QStringLiteral("[id:"), 1).chopped(1);
        };

        const QStringList first = yogaLines();
        QCOMPARE(first.size(), 6);
        QStringList identifiers;
        for (const QString &line : first)
            identifiers.append(identifierIn(line));
        // Each occurrence must have its own identifier, or dropping one could hit the others.
        QCOMPARE(QSet<QString>(identifiers.begin(), identifiers.end()).size(), 6);

        // Index 1 is the second Monday, 8 September; index 3, moved below, is 22 September.
        QJsonObject drop{{QStringLiteral("event_id"), identifiers.at(1)}};
        QCOMPARE(*awaitTask(runCalendarFolderDelete(drop, api)).value, QStringLiteral("Evenement supprime : Yoga"));
        // The fourth class moves from Monday 22 to Wednesday 24 September, same local hour.
        QJsonObject move{{QStringLiteral("event_id"), identifiers.at(3)},
                         {QStringLiteral("start_date"), QStringLiteral("2025-09-24T18:30:00")},
                         {QStringLiteral("end_date"), QStringLiteral("2025-09-24T19:30:00")}};
        QCOMPARE(*awaitTask(runCalendarFolderUpdate(move, api)).value, QStringLiteral("Evenement modifie : Yoga"));

        // Five classes remain: 1, 15 and 29 September and 6 October on Mondays, plus the moved one
        // on the 24th.
        const QStringList after = yogaLines();
        QStringList dates;
        for (const QString &line : after)
            dates.append(line.section(QStringLiteral(" \u2014 "), 1).section(QStringLiteral(" ("), 0, 0));
        QCOMPARE(dates, (QStringList{QStringLiteral("lun. 1 sept. 18:30"), QStringLiteral("lun. 15 sept. 18:30"),
                                     QStringLiteral("mer. 24 sept. 18:30"), QStringLiteral("lun. 29 sept. 18:30"),
                                     QStringLiteral("lun. 6 oct. 18:30")}));
        // The moved class keeps its name; the dropped one is gone for good.
        QVERIFY(after.at(2).endsWith(QStringLiteral("[id:") + identifiers.at(3) + QLatin1Char(']')));
        // The dropped occurrence stays gone; deleting it again finds nothing.
        QCOMPARE(*awaitTask(runCalendarFolderDelete(drop, api)).value, QStringLiteral("Evenement introuvable"));

        QMap<QString, QByteArray> now = filesUnder(dir.path());
        // Only home/yoga.ics may differ, and it must differ.
        QVERIFY(now.take(QStringLiteral("home/yoga.ics")) != before.value(QStringLiteral("home/yoga.ics")));
        QMap<QString, QByteArray> others = before;
        others.remove(QStringLiteral("home/yoga.ics"));
        // Every other file, from either set, is byte for byte as before.
        QCOMPARE(now, others);
    }

    // Rules that repeat without end, every second or minute or several times
    // an hour, some from weeks or a century before the week listed, beside a
    // seminar under way: each listing answers, the seminar first, and a rule
    // whose expansion reaches its bound is named in the log.
    void endlessRuleBesideARealEvent_data()
    {
        // The rule's own lines, written after its UID; cutShort says whether the expansion is
        // expected to hit its bound and log a warning.
        QTest::addColumn<QByteArray>("lines"); // of the rule's VEVENT, after its UID
        QTest::addColumn<bool>("cutShort");
        // Joins the numbers from 0 up to count minus 1 by step, so every(60, 10) gives
        // 0,10,20,30,40,50 and every(24) gives 0 to 23.
        auto every = [](int count, int step = 1) {
            QByteArrayList numbers;
            for (int n = 0; n < count; n += step)
                numbers.append(QByteArray::number(n));
            return numbers.join(',');
        };
        // Starts three weeks before the listed window.
        QTest::newRow("every second from three weeks before")
            << QByteArray("DTSTART:20250820T100000Z\r\nRRULE:FREQ=SECONDLY\r\n") << true;
        QTest::newRow("every second, floating")
            << QByteArray("DTSTART:20250820T100000\r\nRRULE:FREQ=SECONDLY\r\n") << true;
        QTest::newRow("every second in a named zone")
            << QByteArray("DTSTART;TZID=Europe/Paris:20250820T100000\r\nRRULE:FREQ=SECONDLY\r\n") << true;
        // A day that never exists in the month still has to end the expansion.
        QTest::newRow("every second of 30 February")
            << QByteArray("DTSTART:20250820T100000Z\r\nRRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\n") << true;
        // A start in 1900 with a finite but very large COUNT.
        QTest::newRow("every second from 1900, counted")
            << QByteArray("DTSTART:19000101T000000Z\r\nRRULE:FREQ=SECONDLY;COUNT=2000000000\r\n") << true;
        // Minutes from 1900 are expected to reach the window without the warning.
        QTest::newRow("every minute from 1900")
            << QByteArray("DTSTART:19000101T000000Z\r\nRRULE:FREQ=MINUTELY\r\n") << false;
        QTest::newRow("every minute, four times, floating")
            << QByteArray("DTSTART:20250820T100000\r\nRRULE:FREQ=MINUTELY;BYSECOND=0,15,30,45\r\n") << false;
        // Six seconds in each of sixty minutes, floating, are expected to finish uncut.
        QTest::newRow("every ten seconds by the hour")
            << QByteArray("DTSTART:20250820T100000\r\nRRULE:FREQ=HOURLY;BYMINUTE=" + every(60) + ";BYSECOND="
                          + every(60, 10) + "\r\n")
            << false;
        // Every second of each hour on two weekdays must be cut short.
        QTest::newRow("every second of the hour on Mondays and Tuesdays")
            << QByteArray("DTSTART:20250820T100000Z\r\nRRULE:FREQ=HOURLY;BYDAY=MO,TU;BYMINUTE=" + every(60)
                          + ";BYSECOND=" + every(60) + "\r\n")
            << true;
        // Every second of every day must be cut short.
        QTest::newRow("every second of the day")
            << QByteArray("DTSTART:20250820T100000Z\r\nRRULE:FREQ=DAILY;BYHOUR=" + every(24) + ";BYMINUTE="
                          + every(60) + ";BYSECOND=" + every(60) + "\r\n")
            << true;
    }

    void endlessRuleBesideARealEvent()
    {
        QFETCH(QByteArray, lines);
        QFETCH(bool, cutShort);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("club")));
        // Wraps the given lines into a single-event calendar file in the club folder.
        auto write = [&](const QString &name, const QByteArray &event) {
            QFile file(dir.filePath(QStringLiteral("club/") + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\n" + event
                       + "END:VEVENT\r\nEND:VCALENDAR\r\n");
        };
        write(QStringLiteral("rule.ics"), "UID:rule-1\r\nDTSTAMP:20250101T000000Z\r\nSUMMARY:Rythme\r\n" + lines);
        // The seminar runs from 8 to 12 September, so it overlaps the listed week and must be
        // listed first.
        write(QStringLiteral("seminar.ics"), "UID:seminar-1\r\nDTSTAMP:20250101T000000Z\r\nSUMMARY:Séminaire\r\n"
                                             "DTSTART:20250908T070000Z\r\nDTEND:20250912T160000Z\r\n");
        // Registered before the listing starts so the warning naming rule-1 is matched when it is
        // logged.
        if (cutShort)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cut short: rule-1$")));
        OwnSettings own;
        CalendarFolderAPI api(storeOver(dir.path()), std::make_shared<SettableCalendarAccess>(), own.settings);
        QCoro::Task<QString> listing =
            runCalendarFolderList(json(R"({"start_date":"2025-09-10","end_date":"2025-09-17"})"), api);
        // A guard against a listing that never ends, not a measure of it.
        QTRY_VERIFY_WITH_TIMEOUT(listing.isReady(), 30000);
        const TaskOutcome<QString> answer = awaitTask(std::move(listing));
        QVERIFY(!answer.error);
        // The message shows the whole answer when the check fails.
        QVERIFY2(answer.value->startsWith(QStringLiteral("1. Séminaire \u2014 lun. 8 sept. 09:00 [id:seminar-1]")),
                 qPrintable(*answer.value));
    }

    // setup chooses what the calendars path holds; %1 in expected is replaced by the temporary
    // folder's path.
    void listSaysWhatItCannotRead_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a file for the calendars folder")
            << QStringLiteral("file")
            << QStringLiteral("Lecture des calendriers impossible : le dossier des calendriers ne peut pas être lu : %1/calendars");
        QTest::newRow("only a file that is not a calendar")
            << QStringLiteral("garbage")
            << QStringLiteral("Aucun événement lisible pour cette période ; illisibles : club/garbage.ics (pas un calendrier)");
        QTest::newRow("events and a file that is not a calendar")
            << QStringLiteral("garbage and event")
            << QStringLiteral("1. Atelier \u2014 mer. 10 sept. 11:00 [id:atelier-1]\n"
                              "Illisibles (événements manquants possibles) : club/garbage.ics (pas un calendrier)");
    }

    void listSaysWhatItCannotRead()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("calendars"));
        auto write = [](const QString &path, const QByteArray &bytes) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        if (setup == QLatin1String("file")) {
            // The calendars path is a plain file, so the folder itself cannot be read.
            write(root, "not a folder");
        } else {
            // A vCard under an .ics name is read and reported as not a calendar.
            write(root + QStringLiteral("/club/garbage.ics"), "BEGIN:VCARD\r\nFN:Not a calendar\r\nEND:VCARD\r\n");
            if (setup.endsWith(QLatin1String("event")))
                write(root + QStringLiteral("/club/atelier.ics"),
                      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:atelier-1\r\nDTSTAMP:20250801T000000Z\r\n"
                      "SUMMARY:Atelier\r\nDTSTART:20250910T090000Z\r\nDTEND:20250910T100000Z\r\nEND:VEVENT\r\n"
                      "END:VCALENDAR\r\n");
        }
        OwnSettings own;
        CalendarFolderAPI api(storeOver(root), std::make_shared<SettableCalendarAccess>(), own.settings);
        const TaskOutcome<QString> answer =
            awaitTask(runCalendarFolderList(json(R"({"start_date":"2025-09-10","end_date":"2025-09-11"})"), api));
        QVERIFY(!answer.error);
        // Unreadable files are reported in the answer, not as an error.
        QCOMPARE(*answer.value, expected.arg(dir.path()));
    }

    void everyToolNeedsAccess()
    {
        Fixture fixture;
        // The consent status is set to 4 instead of the fullAccess the fixture starts with.
        fixture.access->status = 4;
        // One argument set carries every field any of the four tools reads, so each tool is run
        // with inputs it could act on.
        const QJsonObject args =
            json(R"({"event_id":"single-1","title":"X","start_date":"2031-01-01T10:00:00Z","end_date":"2031-01-01T11:00:00Z"})");
        for (const AgentTool &tool : std::as_const(fixture.tools)) {
            const TaskOutcome<QString> answer = awaitTask(tool.execute(args));
            // Each tool must fail with CalendarFolderError; the tool's name is printed on failure.
            QVERIFY2(answer.errorAs<CalendarFolderError>(), qPrintable(tool.name));
        }
        // Neither the update nor the delete reached single-1, and the create made no event titled
        // X.
        QCOMPARE(fixture.store->event(QStringLiteral("single-1"))->title, QStringLiteral("Dentiste"));
        QVERIFY(fixture.titled(QStringLiteral("X")).isEmpty());
    }
};

TARNEL_TEST(TstCalendarTools)
#include "tst_calendartools.moc"
