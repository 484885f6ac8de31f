#include "tools/CalendarFolderAPI.h"
#include "tools/CalendarFolderError.h"
#include "AwaitTask.h"
#include "tools/ReminderTool.h"
#include "TestRegistry.h"
#include "core/TextLanguage.h"
#include "core/UserDefaults.h"
#include "tst_calendarsupport.h"

#include <QTest>

namespace {

const QString cacheKey = QString::fromLatin1(CalendarFolderAPI::cacheKey);

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

QDateTime local(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// The settings the calendar layer reads, in a file of their own.
struct Settings
{
    QTemporaryDir settingsDir;
    UserDefaults settings{settingsDir.filePath(QStringLiteral("Tarnel.conf"))};

    // The language as the application keeps it: in the settings and for
    // every text.
    void useLanguage(const QVariant &language)
    {
        settings.setValue(QStringLiteral("app_language"), language);
        TextLanguage::setAppLanguage(language.isNull() ? std::nullopt : std::optional(language.toString()));
    }
};

struct Fixture : Settings
{
    QTemporaryDir dir;
    std::shared_ptr<SettableCalendarAccess> access = std::make_shared<SettableCalendarAccess>();
    std::unique_ptr<CalendarFolderAPI> api;

    explicit Fixture(bool withCalendars = true)
    {
        if (withCalendars)
            copyFixtureCalendars(dir.path());
        api = std::make_unique<CalendarFolderAPI>(storeOver(dir.path()), access, settings);
    }
};

} // namespace

class TstCalendarApi : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { TextLanguage::setAppLanguage(std::nullopt); }

    void summaryFromTheCache_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected"); // null: no summary
        auto data = [](const char *json) { return QVariant(QByteArray(json)); };
        QTest::newRow("missing") << QVariant() << QString();
        QTest::newRow("empty list") << data("[]") << QString();
        QTest::newRow("not JSON") << data("[{\"id\":") << QString();
        QTest::newRow("member missing")
            << data(R"([{"id":"a","title":"Perso","isDefault":true},{"id":"b","title":"Pro"}])") << QString();
        QTest::newRow("a text, not data") << QVariant(QStringLiteral("[]")) << QString();
        QTest::newRow("default first")
            << data(R"([{"id":"a","title":"Perso","isDefault":true},{"id":"b","title":"Pro","isDefault":false}])")
            << QStringLiteral("[Calendriers disponibles]\nApple Calendar : Perso (defaut), Pro");
        QTest::newRow("no default, same titles")
            << data(R"([{"id":"a","title":"Pro","isDefault":false},{"id":"b","title":"Pro","isDefault":false}])")
            << QStringLiteral("[Calendriers disponibles]\nApple Calendar : Pro, Pro");
    }

    void summaryFromTheCache()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        Settings settings;
        settings.settings.setValue(cacheKey, stored);
        const std::optional<QString> summary = CalendarFolderAPI::calendarsSummary(settings.settings);
        QCOMPARE(summary.has_value(), !expected.isNull());
        if (summary)
            QCOMPARE(*summary, expected);
    }

    void refreshFollowsAccess()
    {
        Fixture fixture;
        // Adding only, refused, not asked: the cache is left as it was.
        for (int status : {4, 2, 0}) {
            fixture.access->status = status;
            fixture.api->refreshCalendarsCache();
            QVERIFY(!fixture.settings.contains(cacheKey));
        }
        fixture.access->status = CalendarAccess::fullAccess;
        fixture.api->refreshCalendarsCache();
        QCOMPARE(CalendarFolderAPI::calendarsSummary(fixture.settings),
                 QStringLiteral("[Calendriers disponibles]\nApple Calendar : perso (defaut), Travail"));

        // Withdrawn later: the last list stays.
        QDir(fixture.dir.filePath(QStringLiteral("work"))).removeRecursively();
        fixture.access->status = 2;
        fixture.api->refreshCalendarsCache();
        QVERIFY(CalendarFolderAPI::calendarsSummary(fixture.settings)->endsWith(QStringLiteral("Travail")));
    }

    void calendarByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // folder; empty: none
        QTest::newRow("exact") << QStringLiteral("Travail") << QStringLiteral("work");
        QTest::newRow("other case") << QStringLiteral("TRAVAIL") << QStringLiteral("work");
        QTest::newRow("leading space") << QStringLiteral(" Travail") << QString();
        QTest::newRow("folder name is not a title") << QStringLiteral("work") << QString();
        QTest::newRow("same title twice: first") << QStringLiteral("Perso") << QStringLiteral("perso");
    }

    void calendarByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        Fixture fixture;
        QDir().mkpath(fixture.dir.filePath(QStringLiteral("zz-perso")));
        QFile title(fixture.dir.filePath(QStringLiteral("zz-perso/displayname")));
        QVERIFY(title.open(QIODevice::WriteOnly));
        title.write("perso");
        title.close();
        QCOMPARE(fixture.api->calendar(name).value_or(EventCalendar{}).id, expected);
    }

    void eventLines_data()
    {
        QTest::addColumn<QVariant>("language");
        QTest::addColumn<QString>("expected");
        const QString french = QStringLiteral(
            "1. Anniversaire \u2014 ven. 14 mars 00:00 [id:allday-1]\n"
            "2. Dentiste \u2014 ven. 14 mars 09:30 (Cabinet) [id:single-1]\n"
            "3. Point Bangalore \u2014 ven. 14 mars 10:30 [id:office-1]\n"
            "4. (sans titre) \u2014 ven. 14 mars 11:00 [id:untitled-1]\n"
            "5. Point \u2014 ven. 14 mars 12:00 [id:damaged-1]");
        QTest::newRow("not set") << QVariant() << french;
        QTest::newRow("fr") << QVariant(QStringLiteral("fr")) << french;
        QTest::newRow("EN in capitals") << QVariant(QStringLiteral("EN")) << french;
        QTest::newRow("en") << QVariant(QStringLiteral("en"))
                            << QStringLiteral("1. Anniversaire \u2014 Fri 14 Mar 00:00 [id:allday-1]\n"
                                              "2. Dentiste \u2014 Fri 14 Mar 09:30 (Cabinet) [id:single-1]\n"
                                              "3. Point Bangalore \u2014 Fri 14 Mar 10:30 [id:office-1]\n"
                                              "4. (sans titre) \u2014 Fri 14 Mar 11:00 [id:untitled-1]\n"
                                              "5. Point \u2014 Fri 14 Mar 12:00 [id:damaged-1]");
    }

    void eventLines()
    {
        QFETCH(QVariant, language);
        QFETCH(QString, expected);
        Fixture fixture;
        fixture.useLanguage(language);
        // Six events that day; the first five by start are kept.
        const TaskOutcome<QString> text =
            awaitTask(fixture.api->eventsText(local("2025-03-14T00:00:00"), local("2025-03-15T00:00:00"), 5));
        QVERIFY(!text.error);
        QCOMPARE(*text.value, expected);
    }

    void nothingToList_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("limit 0") << QStringLiteral("fr") << 0 << QStringLiteral("Aucun événement pour cette période");
        QTest::newRow("empty period") << QStringLiteral("en") << 10 << QStringLiteral("No events for this period");
    }

    void nothingToList()
    {
        QFETCH(QString, language);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        Fixture fixture;
        fixture.useLanguage(language);
        const QDateTime start = limit == 0 ? utc("2025-03-14T00:00:00Z") : utc("2030-01-01T00:00:00Z");
        QCOMPARE(*awaitTask(fixture.api->eventsText(start, start.addDays(1), limit)).value, expected);
    }

    void withoutAccessNothingIsTouched_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("not asked") << 0;
        QTest::newRow("restricted") << 1;
        QTest::newRow("refused") << 2;
        QTest::newRow("adding only") << 4;
    }

    void withoutAccessNothingIsTouched()
    {
        QFETCH(int, status);
        Fixture fixture;
        fixture.access->status = status;
        const TaskOutcome<QString> list =
            awaitTask(fixture.api->eventsText(utc("2025-03-14T00:00:00Z"), utc("2025-03-15T00:00:00Z"), 10));
        QCOMPARE(list.errorAs<CalendarFolderError>(), CalendarFolderError(CalendarFolderError::Kind::NoAccess));
        const TaskOutcome<QString> removal = awaitTask(fixture.api->deleteEvent(QStringLiteral("single-1")));
        QVERIFY(removal.errorAs<CalendarFolderError>());
        QVERIFY(QFile::exists(fixture.dir.filePath(QStringLiteral("work/single.ics"))));
        QCOMPARE(removal.errorAs<CalendarFolderError>()->description(),
                 QStringLiteral("Accès au calendrier Apple non autorisé. Autorisez dans Réglages Système > "
                                "Confidentialité > Calendriers."));
    }

    void deletion()
    {
        Fixture fixture;
        QCOMPARE(*awaitTask(fixture.api->deleteEvent(QStringLiteral("single-1"))).value,
                 QStringLiteral("Evenement supprime : Dentiste"));
        QVERIFY(!QFile::exists(fixture.dir.filePath(QStringLiteral("work/single.ics"))));
        QCOMPARE(*awaitTask(fixture.api->deleteEvent(QStringLiteral("single-1"))).value,
                 QStringLiteral("Evenement introuvable"));
        QCOMPARE(*awaitTask(fixture.api->deleteEvent(QStringLiteral("untitled-1"))).value,
                 QStringLiteral("Evenement supprime : "));
        // A faulty file is refused, not deleted.
        const TaskOutcome<QString> damaged = awaitTask(fixture.api->deleteEvent(QStringLiteral("damaged-1")));
        QVERIFY(damaged.errorAs<EventStoreError>());
        QVERIFY(QFile::exists(fixture.dir.filePath(QStringLiteral("perso/damaged.ics"))));
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("calendarDate"); // invalid: none
        QTest::addColumn<QDateTime>("reminderDate");
        const QDateTime none;
        const QDateTime nineThirty = local("2025-03-14T09:30:00");
        QTest::newRow("bare date: local midnight") << QStringLiteral("2025-03-14") << local("2025-03-14T00:00:00")
                                                   << local("2025-03-14T00:00:00");
        QTest::newRow("space") << QStringLiteral("2025-03-14 09:30") << nineThirty << nineThirty;
        QTest::newRow("T minutes") << QStringLiteral("2025-03-14T09:30") << nineThirty << nineThirty;
        QTest::newRow("T seconds") << QStringLiteral("2025-03-14T09:30:15") << nineThirty.addSecs(15)
                                   << nineThirty.addSecs(15);
        QTest::newRow("numeric offset") << QStringLiteral("2025-03-14T09:30:00+0100") << utc("2025-03-14T08:30:00Z")
                                        << none;
        QTest::newRow("offset with colon") << QStringLiteral("2025-03-14T09:30:00-04:00")
                                           << utc("2025-03-14T13:30:00Z") << utc("2025-03-14T13:30:00Z");
        QTest::newRow("Z") << QStringLiteral("2025-03-14T09:30:00Z") << utc("2025-03-14T09:30:00Z")
                           << utc("2025-03-14T09:30:00Z");
        // The clocks go from 02:00 to 03:00 that night.
        QTest::newRow("in the hour skipped in spring") << QStringLiteral("2025-03-30T02:30:00")
                                                       << utc("2025-03-30T01:00:00Z") << utc("2025-03-30T01:00:00Z");
        QTest::newRow("month 13") << QStringLiteral("2026-13-01") << none << none;
        QTest::newRow("30 February") << QStringLiteral("2025-02-30") << none << none;
        QTest::newRow("hour 25") << QStringLiteral("2025-03-14T25:00") << none << none;
        QTest::newRow("day first") << QStringLiteral("14/03/2025") << none << none;
        QTest::newRow("fraction") << QStringLiteral("2025-03-14T09:30:00.250Z") << none << none;
        QTest::newRow("leading space") << QStringLiteral(" 2025-03-14") << none << none;
        QTest::newRow("short month") << QStringLiteral("2025-3-14") << none << none;
        QTest::newRow("empty") << QString() << none << none;
    }

    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, calendarDate);
        QFETCH(QDateTime, reminderDate);
        Fixture fixture(false);
        QCOMPARE(fixture.api->parseDate(text).value_or(QDateTime()), calendarDate);
        QCOMPARE(parseReminderDate(text).value_or(QDateTime()), reminderDate);
    }
};

TARNEL_TEST(TstCalendarApi)
#include "tst_calendarapi.moc"
