/*
 * Drives the reminder-creation tool against a temporary calendar folder, a settable access grant
 * and a fake HTTP server whose address is exported for the geocoder. It then reads the written
 * iCalendar files back with libical to check what was stored. Each test builds a fresh Fixture,
 * whose run() wires the store, access, geocoder and worker pool into ReminderServices and waits
 * for the tool's task. The helpers reduce a parsed to-do to comparable strings: its DUE line, its
 * repetition rule and one line per alarm. Every test runs in French unless it sets another
 * language, and the server's request count shows whether a place lookup happened.
 */
#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "tools/Geocoder.h"
#include "ManualScheduler.h"
#include "tools/ReminderTool.h"
#include "TestRegistry.h"
#include "core/TextLanguage.h"
#include "tst_calendarsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QThreadPool>
#include <QTest>

using Response = FakeHttpServer::Response;

namespace {

// Text that is not a JSON object gives an empty QJsonObject, so a typo in a row silently becomes
// the no-argument case instead of failing.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Members are built in declaration order, so root can use dir and geocoder can use clock and
// network. They are destroyed in reverse order, so the temporary folder is removed last.
struct Fixture
{
    QTemporaryDir dir;
    // A path inside the temporary folder that does not exist yet; the reminders the tool writes
    // land below it.
    QString root = dir.filePath(QStringLiteral("calendars"));
    // Held through a shared pointer so failures() can set status on the very object handed to the
    // services after the fixture is built.
    std::shared_ptr<SettableCalendarAccess> access = std::make_shared<SettableCalendarAccess>();
    FakeHttpServer server;
    ManualScheduler clock;
    QNetworkAccessManager network;
    // Takes clock and network by reference; declaring it after both keeps them alive for its whole
    // life.
    Geocoder geocoder{clock, network};
    // Last: the reminders still being written end before the rest goes.
    QThreadPool workers;

    Fixture()
    {
        // Exports the address before any lookup, then scripts /search to return one hit;
        // placeNotFound() clears this script and installs its own reply.
        server.exportBaseUrl("TARNEL_GEOCODER_URL");
        server.on(QStringLiteral("GET"), QStringLiteral("/search"),
                  Response::json(QJsonArray{QJsonObject{{QStringLiteral("lat"), QStringLiteral("48.8582599")},
                                                        {QStringLiteral("lon"), QStringLiteral("2.2945006")}}}));
    }

    // An empty rootPath means the fixture's own folder; failures() passes a path that is a plain
    // file instead.
    QString run(const QJsonObject &args, const QString &rootPath = {})
    {
        // The services are rebuilt on every call, around a store over the chosen path and the
        // shared access, geocoder and worker pool.
        ReminderServices services{storeOver(rootPath.isEmpty() ? root : rootPath), access, &geocoder, &workers};
        const TaskOutcome<QString> answer = awaitTask(runReminderCreate(args, services));
        // An error aborts the whole test binary through qFatal, so a throwing tool can never pass
        // as a wrong answer.
        if (answer.error)
            qFatal("the reminder tool threw");
        return *answer.value;
    }

    // Lists the calendar files under the list subfolder the tool writes into; answers() walks it
    // to collect every reminder made.
    QStringList files() const { return icsFiles(root + QStringLiteral("/Tarnel")); }

    // The one reminder written, as libical reads it.
    IcalPtr onlyReminder() const
    {
        const QStringList names = files();
        if (names.size() != 1)
            return {};
        return parseIcsFile(root + QStringLiteral("/Tarnel/") + names.first());
    }
};

// A null calendar gives a null to-do rather than a libical call on nothing. The returned pointer
// points into root, so it is valid only while root is alive.
icalcomponent *todoOf(const IcalPtr &root)
{
    return root ? icalcomponent_get_first_component(root.get(), ICAL_VTODO_COMPONENT) : nullptr;
}
// The reminder found would live in a calendar freed at the end of the
// statement: keep the calendar in a variable first.
icalcomponent *todoOf(const IcalPtr &&root) = delete;

// Each alarm's trigger and, for an arrival, its place and proximity lines.
QStringList alarmLines(icalcomponent *todo)
{
    QStringList lines;
    // Walks the alarms with libical's internal iterator, so they come out in stored order, which
    // everythingIsWritten() compares exactly.
    for (icalcomponent *alarm = icalcomponent_get_first_component(todo, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(todo, ICAL_VALARM_COMPONENT)) {
        QString line = propertyLine(alarm, ICAL_TRIGGER_PROPERTY);
        // Each X- property is appended as NAME=value after the trigger, so an arrival alarm yields
        // its trigger followed by its proximity and radius.
        for (icalproperty *x = icalcomponent_get_first_property(alarm, ICAL_X_PROPERTY); x;
             x = icalcomponent_get_next_property(alarm, ICAL_X_PROPERTY))
            line += QStringLiteral(" ") + QString::fromUtf8(icalproperty_get_x_name(x)) + QStringLiteral("=")
                + QString::fromUtf8(icalproperty_get_x(x));
        lines.append(line);
    }
    return lines;
}

// The repetition as "FREQ/interval"; empty when there is none.
QString ruleOf(icalcomponent *todo)
{
    // Only the first RRULE is read.
    icalproperty *property = icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY);
    if (!property)
        return {};
    const icalrecurrencetype rule = icalproperty_get_rrule(property);
    // An unbounded weekly rule yields WEEKLY/1. A COUNT or an UNTIL appends " with an end", so an
    // unbounded expectation fails if the tool bounds the rule.
    return QString::fromLatin1(icalrecur_freq_to_string(rule.freq)) + QLatin1Char('/') + QString::number(rule.interval)
        + (rule.count == 0 && icaltime_is_null_time(rule.until) ? QString() : QStringLiteral(" with an end"));
}

} // namespace

class TstReminder : public QObject
{
    Q_OBJECT

private slots:
    // Expected answers are French, so every test starts in French; cleanup passes nullopt to
    // return to the default.
    void init() { TextLanguage::setAppLanguage(QStringLiteral("fr")); }
    void cleanup() { TextLanguage::setAppLanguage(std::nullopt); }

    void answers_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("dues"); // the DUE line of each reminder made, in file order ignored
        // An empty QString in dues stands for a reminder written without any DUE line.
        QTest::newRow("title only") << json(R"({"title":"Acheter du pain"})")
                                    << QStringLiteral("Rappel créé: Acheter du pain") << QStringList{QString()};
        QTest::newRow("no title") << json(R"({})") << QStringLiteral("Rappel créé: ") << QStringList{QString()};
        // When due_dates holds strings, it wins over due_date: three entries give three files, and
        // the April date is not used.
        QTest::newRow("batch")
            << json(R"({"title":"Pilule","due_dates":["2025-03-14 08:00","2025-03-15 08:00","2025-03-16 08:00"],)"
                    R"("due_date":"2025-04-01"})")
            << QStringLiteral("3 rappels créés: Pilule")
            << QStringList{QStringLiteral("DUE:20250314T080000"), QStringLiteral("DUE:20250315T080000"),
                           QStringLiteral("DUE:20250316T080000")};
        // An empty list falls back to due_date; a date without a time is written as midnight.
        QTest::newRow("empty batch: the single date")
            << json(R"({"title":"Pilule","due_dates":[],"due_date":"2025-04-01"})")
            << QStringLiteral("Rappel créé: Pilule") << QStringList{QStringLiteral("DUE:20250401T000000")};
        // A list holding a number is treated as absent as a whole. The fallback keeps hours and
        // minutes but drops seconds: 07:45:59 is written as 074500.
        QTest::newRow("batch of other things counts as absent")
            << json(R"({"title":"Pilule","due_dates":["2025-03-14",3],"due_date":"2025-04-01T07:45:59"})")
            << QStringLiteral("Rappel créé: Pilule") << QStringList{QStringLiteral("DUE:20250401T074500")};
        // An unparseable entry still yields a reminder, only without DUE, so two entries give two
        // files.
        QTest::newRow("unreadable date: no due")
            << json(R"({"title":"Pilule","due_dates":["demain","2025-03-15"]})")
            << QStringLiteral("2 rappels créés: Pilule")
            << QStringList{QString(), QStringLiteral("DUE:20250315T000000")};
        // The Z is read as UTC and shown as local wall time. In July, Paris is UTC+2, so 09:30Z
        // becomes 11:30.
        QTest::newRow("zone designator: local wall clock")
            << json(R"({"title":"Appel","due_date":"2025-07-14T09:30:00Z"})")
            << QStringLiteral("Rappel créé: Appel") << QStringList{QStringLiteral("DUE:20250714T113000")};
    }

    void answers()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, expected);
        QFETCH(QStringList, dues);
        Fixture fixture;
        QCOMPARE(fixture.run(args), expected);
        QStringList written;
        for (const QString &name : fixture.files()) {
            const IcalPtr root = parseIcsFile(fixture.root + QStringLiteral("/Tarnel/") + name);
            written.append(propertyLine(todoOf(root), ICAL_DUE_PROPERTY));
        }
        // Directory listing order is not fixed, so both lists are sorted before comparing.
        written.sort();
        dues.sort();
        QCOMPARE(written, dues);
        // No row has a location, so the geocoder must not be called.
        QCOMPARE(fixture.server.requestCount(), 0);
    }

    void everythingIsWritten()
    {
        Fixture fixture;
        QCOMPARE(fixture.run(json(R"({"title":"Médicaments","due_date":"2025-03-14T09:30:00","notes":"Avec de l’eau",)"
                                  R"("priority":"Haute","repeat_frequency":"weekly","early_reminder":"1H",)"
                                  R"("location":"Tour Eiffel"})")),
                 QStringLiteral("Rappel créé: Médicaments"));
        // The location causes exactly one lookup.
        QCOMPARE(fixture.server.requestCount(), 1);
        IcalPtr root = fixture.onlyReminder();
        icalcomponent *todo = todoOf(root);
        QVERIFY(todo);
        // The reminder is stored only as a VTODO, with no VEVENT beside it.
        QVERIFY(!icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT));
        QCOMPARE(QString::fromUtf8(icalcomponent_get_summary(todo)), QStringLiteral("Médicaments"));
        QCOMPARE(QString::fromUtf8(icalcomponent_get_description(todo)), QStringLiteral("Avec de l’eau"));
        // "Haute" maps to the highest iCalendar priority, 1.
        QCOMPARE(propertyLine(todo, ICAL_PRIORITY_PROPERTY), QStringLiteral("PRIORITY:1"));
        QCOMPARE(propertyLine(todo, ICAL_STATUS_PROPERTY), QStringLiteral("STATUS:NEEDS-ACTION"));
        QCOMPARE(propertyLine(todo, ICAL_DUE_PROPERTY), QStringLiteral("DUE:20250314T093000"));
        // DTSTART repeats the due time.
        QCOMPARE(propertyLine(todo, ICAL_DTSTART_PROPERTY), QStringLiteral("DTSTART:20250314T093000"));
        QCOMPARE(ruleOf(todo), QStringLiteral("WEEKLY/1"));
        QCOMPARE(propertyLine(todo, ICAL_LOCATION_PROPERTY), QStringLiteral("LOCATION:Tour Eiffel"));
        const icalgeotype geo = icalproperty_get_geo(icalcomponent_get_first_property(todo, ICAL_GEO_PROPERTY));
        // Six decimals: a tenth of a metre.
        QVERIFY(qAbs(geo.lat - 48.8582599) < 1e-6);
        QVERIFY(qAbs(geo.lon - 2.2945006) < 1e-6);
        // Arrival first, then the due time (09:30 in Paris is 08:30 UTC), then an hour before it.
        QCOMPARE(alarmLines(todo),
                 (QStringList{QStringLiteral("TRIGGER;VALUE=DATE-TIME:19700101T000000Z X-TARNEL-PROXIMITY=ARRIVE "
                                             "X-TARNEL-PROXIMITY-RADIUS=100"),
                              QStringLiteral("TRIGGER;VALUE=DATE-TIME:20250314T083000Z"),
                              QStringLiteral("TRIGGER;RELATED=END:-PT1H")}));
    }

    void words_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QStringList>("alarms");
        // The first alarm each dated row expects, at the due instant itself.
        const QString atDue = QStringLiteral("TRIGGER;VALUE=DATE-TIME:20250314T083000Z");
        // Words match in French or English and in any case: moyenne gives 5 and Faible gives 9. An
        // early reminder of 15min becomes a trigger 15 minutes before the due end.
        QTest::newRow("medium, monthly, 15min")
            << json(R"({"due_date":"2025-03-14 09:30","priority":"moyenne","repeat_frequency":"tous les mois",)"
                    R"("early_reminder":"15min"})")
            << QStringLiteral("PRIORITY:5") << QStringLiteral("MONTHLY/1")
            << QStringList{atDue, QStringLiteral("TRIGGER;RELATED=END:-PT15M")};
        QTest::newRow("low, yearly, 1jour")
            << json(R"({"due_date":"2025-03-14 09:30","priority":"Faible","repeat_frequency":"annuel",)"
                    R"("early_reminder":"1jour"})")
            << QStringLiteral("PRIORITY:9") << QStringLiteral("YEARLY/1")
            << QStringList{atDue, QStringLiteral("TRIGGER;RELATED=END:-P1D")};
        QTest::newRow("élevée, daily, 5min")
            << json(R"({"due_date":"2025-03-14 09:30","priority":"ÉLEVÉE","repeat_frequency":"Daily",)"
                    R"("early_reminder":"5min"})")
            << QStringLiteral("PRIORITY:1") << QStringLiteral("DAILY/1")
            << QStringList{atDue, QStringLiteral("TRIGGER;RELATED=END:-PT5M")};
        // Unrecognised words are dropped without error: no PRIORITY, no RRULE, and only the
        // due-time alarm.
        QTest::newRow("unknown words")
            << json(R"({"due_date":"2025-03-14 09:30","priority":"none","repeat_frequency":"biweekly",)"
                    R"("early_reminder":"2hours"})")
            << QString() << QString() << QStringList{atDue};
        // Priority still applies without a due date, but repetition and alarms need one, so both
        // are absent.
        QTest::newRow("no due date: no repetition nor alarm")
            << json(R"({"priority":"high","repeat_frequency":"weekly","early_reminder":"30min"})")
            << QStringLiteral("PRIORITY:1") << QString() << QStringList{};
        // Keys from the other tool list, a numeric priority and a list name, change nothing.
        QTest::newRow("keys not read")
            << json(R"({"due_date":"2025-03-14 09:30","priority":1,"recurrence":"weekly","list_name":"Courses"})")
            << QString() << QString() << QStringList{atDue};
    }

    void words()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, priority);
        QFETCH(QString, rule);
        QFETCH(QStringList, alarms);
        Fixture fixture;
        // The title is fixed so that every row expects the same answer.
        args.insert(QStringLiteral("title"), QStringLiteral("T"));
        QCOMPARE(fixture.run(args), QStringLiteral("Rappel créé: T"));
        IcalPtr root = fixture.onlyReminder();
        icalcomponent *todo = todoOf(root);
        QVERIFY(todo);
        QCOMPARE(propertyLine(todo, ICAL_PRIORITY_PROPERTY), priority);
        QCOMPARE(ruleOf(todo), rule);
        QCOMPARE(alarmLines(todo), alarms);
    }

    void placeNotFound_data()
    {
        // An empty result and an HTTP error are handled the same way: the place is dropped, while
        // the reminder is still created.
        QTest::addColumn<Response>("response");
        QTest::newRow("nothing found") << Response::json(QJsonArray{});
        QTest::newRow("service error") << Response::reply(503, "busy");
    }

    void placeNotFound()
    {
        QFETCH(Response, response);
        Fixture fixture;
        // Removes the fixture's default hit before scripting this row's reply.
        fixture.server.clearScript();
        fixture.server.on(QStringLiteral("GET"), QStringLiteral("/search"), response);
        QCOMPARE(fixture.run(json(R"({"title":"Clés","location":"Nulle part"})")), QStringLiteral("Rappel créé: Clés"));
        QCOMPARE(fixture.server.requestCount(), 1);
        const IcalPtr root = fixture.onlyReminder();
        icalcomponent *todo = todoOf(root);
        QVERIFY(todo);
        QVERIFY(!icalcomponent_get_first_property(todo, ICAL_LOCATION_PROPERTY));
        QVERIFY(!icalcomponent_get_first_property(todo, ICAL_GEO_PROPERTY));
        // Without coordinates, no arrival alarm is added either.
        QCOMPARE(icalcomponent_count_components(todo, ICAL_VALARM_COMPONENT), 0);
    }

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("storeUsable");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused") << 2 << true << QStringLiteral("fr") << QStringLiteral("Impossible de créer le rappel");
        // The failure text follows the app language, so this row expects English.
        QTest::newRow("not asked, English") << 0 << true << QStringLiteral("en")
                                            << QStringLiteral("Could not create the reminder");
        QTest::newRow("no list to put it in") << 3 << false << QStringLiteral("fr")
                                              << QStringLiteral("Impossible de créer le rappel");
    }

    void failures()
    {
        QFETCH(int, status);
        QFETCH(bool, storeUsable);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        Fixture fixture;
        // Overrides the French set by init() for this row only; cleanup() still resets it.
        TextLanguage::setAppLanguage(language);
        fixture.access->status = status;
        // A root that is a file: no calendar can be made there.
        QString root;
        // An empty file at the root path leaves the store no folder to create.
        if (!storeUsable) {
            root = fixture.dir.filePath(QStringLiteral("a-file"));
            QFile file(root);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(fixture.run(json(R"({"title":"X","due_dates":["2025-03-14","2025-03-15"],"location":"Lyon"})"), root),
                 expected);
        // Checks the fixture's own folder, which stays empty in every row; the file-root row also
        // shows that nothing fell back to it. In that row the place is still looked up once before
        // the write fails.
        QVERIFY(fixture.files().isEmpty());
        // Without access, not even the place is looked up.
        QCOMPARE(fixture.server.requestCount(), storeUsable ? 0 : 1);
    }
};

TARNEL_TEST(TstReminder)
#include "tst_reminder.moc"
