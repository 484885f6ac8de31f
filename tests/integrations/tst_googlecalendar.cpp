/*
 * Exercises the calendar side of the Google integration against a fake HTTP server: date parsing
 * and UTC offsets, the query sent to list events, how listed events become text, the JSON bodies
 * for creating and updating, token renewal during an update, and deletion by an escaped id. Each
 * test builds a GoogleFixture whose api() talks to that server, awaits the task with awaitTask,
 * then checks both the returned text (or thrown error) and the request the server recorded. The
 * expectations assume the fixture's clock is on a winter date with local offset +01:00, and a
 * summer offset of +02:00.
 */
#include "AwaitTask.h"
#include "GoogleFixture.h"
#include "integrations/google/GoogleTools.h"
#include "integrations/common/JsonRead.h"
#include "TestRegistry.h"

#include <QTest>

using Response = FakeHttpServer::Response;
using namespace std::chrono_literals;

namespace {

// Path of the primary calendar's events collection; per-event calls append "/" and the id, so the
// fake server is scripted on that joined path.
const QString kEvents = QStringLiteral("/calendar/v3/calendars/primary/events");

// Builds one raw event as the API would return it. A null QString leaves its member out entirely,
// while an empty one would still be inserted, which lets rows test an absent title, location or
// id.
QJsonObject eventItem(const QJsonObject &start, const QString &summary, const QString &location, const QString &id)
{
    QJsonObject object{{"start", start}};
    if (!summary.isNull())
        object.insert("summary", summary);
    if (!location.isNull())
        object.insert("location", location);
    if (!id.isNull())
        object.insert("id", id);
    return object;
}

} // namespace

// Calendar tests, one slot per behaviour; the *_data slots feed rows to the slot of the same name.
class TstGoogleCalendar : public QObject
{
    Q_OBJECT

    std::optional<ParisTime> m_paris;

private slots:
    // The ParisTime object spans the whole class: created before the first test and destroyed
    // after the last.
    void initTestCase() { m_paris.emplace(); }
    void cleanupTestCase() { m_paris.reset(); }

    // Offsets are subtracted to reach UTC: 10:00+01:00 gives 09:00Z and 10:00-05:00 gives 15:00Z.
    // Zone-less text is read as local time, so 10:00 in winter is 09:00Z and in summer 08:00Z.
    void parseDate_data()
    {
        QTest::addColumn<QString>("text");
        // An invalid QDateTime here means parseDate must return no value at all.
        QTest::addColumn<QDateTime>("expected"); // invalid: none

        // The year is fixed and seconds are zero; only milliseconds are optional.
        const auto utc = [](int month, int day, int hour, int minute, int ms = 0) {
            return QDateTime(QDate(2025, month, day), QTime(hour, minute, 0, ms), Qt::UTC);
        };
        QTest::newRow("utc") << "2025-03-01T10:00:00Z" << utc(3, 1, 10, 0);
        QTest::newRow("fraction and offset") << "2025-03-01T10:00:00.250+01:00" << utc(3, 1, 9, 0, 250);
        QTest::newRow("western offset") << "2025-03-01T10:00:00-05:00" << utc(3, 1, 15, 0);
        QTest::newRow("offset without colon") << "2025-03-01T10:00:00+0100" << utc(3, 1, 9, 0);
        QTest::newRow("local, winter") << "2025-03-01T10:00:00" << utc(3, 1, 9, 0);
        QTest::newRow("local, summer") << "2025-07-01T10:00" << utc(7, 1, 8, 0);
        QTest::newRow("local with a space") << "2025-03-01 10:00" << utc(3, 1, 9, 0);
        // Seconds are not in the helper, so they are added afterwards.
        QTest::newRow("local with seconds") << "2025-03-01 10:00:30" << utc(3, 1, 9, 0).addSecs(30);
        // Local midnight at +01:00 is 23:00Z on the previous day.
        QTest::newRow("bare date is local midnight") << "2025-03-01" << utc(2, 28, 23, 0);
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("a word") << "demain" << QDateTime();
        QTest::newRow("no such day") << "2025-02-30" << QDateTime();
        QTest::newRow("no such hour") << "2025-03-01T25:00:00Z" << QDateTime();
        // Only an uppercase Z is taken as UTC; the lowercase form rejects the whole text.
        QTest::newRow("small z") << "2025-03-01T10:00:00z" << QDateTime();
        QTest::newRow("trailing text") << "2025-03-01T10:00:00Z later" << QDateTime();
    }

    void parseDate()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> parsed = GoogleAPI::parseDate(text);
        // Presence must match exactly: a value where none is expected fails as much as a missing
        // one.
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed)
            QCOMPARE(parsed->toUTC(), expected);
        // No text at all yields no date.
        QVERIFY(!GoogleAPI::parseDate(std::nullopt));
    }

    // Only Z or a sign with hh:mm counts as a zone here; a colon-less offset does not, although
    // parseDate reads "+0100".
    void hasTimeZone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("Z") << "2025-03-01T10:00:00Z" << true;
        QTest::newRow("plus") << "2025-03-01T10:00:00+01:00" << true;
        QTest::newRow("minus") << "2025-03-01T10:00:00-05:00" << true;
        QTest::newRow("none") << "2025-03-01T10:00:00" << false;
        QTest::newRow("small z") << "2025-03-01T10:00:00z" << false;
        QTest::newRow("minus without colon") << "2025-03-01T10:00:00-0500" << false;
    }

    void hasTimeZone()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(GoogleAPI::hasTimeZone(text), expected);
    }

    // localUTCOffset gives the current offset as a signed hh:mm text; offsetAt gives the offset in
    // force at a given local time and falls back to the current one when the text cannot be read.
    void offsets()
    {
        GoogleFixture fixture;
        const GoogleAPI api = fixture.api();
        QCOMPARE(api.localUTCOffset(), QStringLiteral("+01:00"));
        QCOMPARE(api.offsetAt(QStringLiteral("2025-07-01T10:00:00")), QStringLiteral("+02:00"));
        QCOMPARE(api.offsetAt(QStringLiteral("2025-12-01 08:00")), QStringLiteral("+01:00"));
        QCOMPARE(api.offsetAt(QStringLiteral("not a date")), QStringLiteral("+01:00"));
        {
            // ScopedEnvironment sets TZ only inside its block; the same api object follows it, so
            // the zone is read at each call rather than when the api was made.
            ScopedEnvironment newYork("TZ", QByteArray("America/New_York"));
            QCOMPARE(api.localUTCOffset(), QStringLiteral("-05:00"));
        }
        {
            ScopedEnvironment kolkata("TZ", QByteArray("Asia/Kolkata"));
            // A half-hour zone keeps its minutes: +05:30.
            QCOMPARE(api.localUTCOffset(), QStringLiteral("+05:30"));
        }
    }

    // The range asked for: the lower bound defaults to now, the upper one to
    // a day after the lower one.
    void listRange_data()
    {
        // Raw tool arguments, exactly as the tool entry point receives them.
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("timeMin");
        QTest::addColumn<QString>("timeMax");
        QTest::addColumn<QString>("maxResults");

        // With no bounds the lower one is the fixture's now, the upper one 24 hours later, and
        // maxResults defaults to 10.
        QTest::newRow("no bounds: the next day") << QJsonObject() << "2025-01-15T09:00:00Z" << "2025-01-16T09:00:00Z" << "10";
        // 10:00+01:00 is sent as 09:00Z, and the upper bound is a day after it, not after now.
        QTest::newRow("lower bound only: a day from it")
            << QJsonObject{{"time_min", "2025-01-22T10:00:00+01:00"}} << "2025-01-22T09:00:00Z" << "2025-01-23T09:00:00Z" << "10";
        // Bare summer dates are local midnights at +02:00, so each is sent as 22:00Z on the
        // previous day.
        QTest::newRow("local summer day")
            << QJsonObject{{"time_min", "2025-07-01"}, {"time_max", "2025-07-02"}, {"max_results", 3}}
            << "2025-06-30T22:00:00Z" << "2025-07-01T22:00:00Z" << "3";
        // A word that is not a date, a number where text is expected and a numeric string for the
        // limit all fall back to the defaults.
        QTest::newRow("unreadable bounds")
            << QJsonObject{{"time_min", "demain"}, {"time_max", 12}, {"max_results", "4"}} << "2025-01-15T09:00:00Z"
            << "2025-01-16T09:00:00Z" << "10";
    }

    void listRange()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, timeMin);
        QFETCH(QString, timeMax);
        QFETCH(QString, maxResults);
        GoogleFixture fixture;
        fixture.server.on("GET", kEvents, Response::json(QJsonObject{{"items", QJsonArray()}}));

        // Goes through the tool entry point, so argument reading is covered as well as the
        // request.
        const TaskOutcome<QString> outcome = awaitTask(GoogleTools::runCalendarListEvents(args, fixture.api()));
        QCOMPARE(thrownText(outcome.error), QString());

        const FakeHttpServer::Request request = fixture.server.lastRequest();
        // at-1 is the access token the fixture hands out first.
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer at-1"));
        QStringList names;
        for (const auto &item : request.query().queryItems())
            names << item.first;
        // Order matters: the query items must be sent in exactly this order.
        QCOMPARE(names, (QStringList{"timeMin", "timeMax", "maxResults", "singleEvents", "orderBy"}));
        // Compared fully decoded so the check does not depend on how the URL escapes the colons.
        QCOMPARE(request.query().queryItemValue("timeMin", QUrl::FullyDecoded), timeMin);
        QCOMPARE(request.query().queryItemValue("timeMax", QUrl::FullyDecoded), timeMax);
        QCOMPARE(request.query().queryItemValue("maxResults"), maxResults);
        QCOMPARE(request.query().queryItemValue("singleEvents"), QStringLiteral("true"));
        QCOMPARE(request.query().queryItemValue("orderBy"), QStringLiteral("startTime"));
    }

    void listAnswers_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("expected");

        // A missing "items" member or one that is not an array gives the short text; only an empty
        // array adds the period wording.
        QTest::newRow("no items") << QJsonObject{{"kind", "calendar#events"}} << QStringLiteral("Aucun événement");
        QTest::newRow("items of another kind") << QJsonObject{{"items", "none"}} << QStringLiteral("Aucun événement");
        QTest::newRow("empty items") << QJsonObject{{"items", QJsonArray()}} << QStringLiteral("Aucun événement pour cette période");

        const QString none;
        // Covers a timed event with a location, a UTC time shown in local summer time (08:30Z
        // becomes 10:30), an all-day date shown as given, an empty item and a start that is not an
        // object.
        const QJsonArray items{
            eventItem({{"dateTime", "2025-03-01T10:00:00+01:00"}}, "Réunion", "Salle 2", "ev1"),
            eventItem({{"dateTime", "2025-07-14T08:30:00.000Z"}}, "Défilé", none, "ev2"),
            eventItem({{"date", "2025-05-01"}}, "Fête du travail", none, "ev3"),
            eventItem({}, none, none, none),
            QJsonObject{{"summary", "Sans début"}, {"start", "demain"}, {"id", "ev5"}},
        };
        // Each line reads: number, title, dash, when, location in parentheses only if present,
        // then the id; a missing title becomes "(sans titre)", an unreadable start "?" and a
        // missing id empty.
        QTest::newRow("events") << QJsonObject{{"items", items}}
                                << QStringLiteral("1. Réunion — sam. 1 mars 10:00 (Salle 2) [id:ev1]\n"
                                                  "2. Défilé — lun. 14 juil. 10:30 [id:ev2]\n"
                                                  "3. Fête du travail — 2025-05-01 [id:ev3]\n"
                                                  "4. (sans titre) — ? [id:]\n"
                                                  "5. Sans début — ? [id:ev5]");
    }

    void listAnswers()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, expected);
        GoogleFixture fixture;
        fixture.server.on("GET", kEvents, Response::json(answer));
        // Called on the api directly, with no bounds and a limit of 10.
        const TaskOutcome<QString> outcome = awaitTask(fixture.api().listEvents(std::nullopt, std::nullopt, 10));
        QCOMPARE(thrownText(outcome.error), QString());
        QCOMPARE(*outcome.value, expected);
    }

    // The body sent for a new event: a zone-less time takes the offset in
    // force on its own date, not today's.
    void createBody_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QJsonObject>("expected");

        // Every start and end carries the Paris time zone name beside its dateTime.
        const QJsonObject zone{{"timeZone", "Europe/Paris"}};
        auto at = [&](const QString &dateTime) {
            QJsonObject object = zone;
            object.insert("dateTime", dateTime);
            return object;
        };
        QTest::newRow("winter, zone-less")
            << QJsonObject{{"summary", "Dentiste"}, {"start_datetime", "2025-03-01T10:00:00"}, {"end_datetime", "2025-03-01T11:00:00"}}
            << QJsonObject{{"summary", "Dentiste"}, {"start", at("2025-03-01T10:00:00+01:00")}, {"end", at("2025-03-01T11:00:00+01:00")}};
        // The summer offset +02:00 is used even though the fixture's now is in winter, because the
        // offset is taken on the event's own date.
        QTest::newRow("summer, asked in winter")
            << QJsonObject{{"summary", "Plage"}, {"start_datetime", "2025-07-01T10:00:00"}, {"end_datetime", "2025-07-01T12:00"}}
            << QJsonObject{{"summary", "Plage"}, {"start", at("2025-07-01T10:00:00+02:00")}, {"end", at("2025-07-01T12:00+02:00")}};
        // Start and end are resolved separately, so a night crossing the clock change gets +01:00
        // at its start and +02:00 at its end.
        QTest::newRow("across the change")
            << QJsonObject{{"summary", "Nuit"}, {"start_datetime", "2025-03-29T22:00:00"}, {"end_datetime", "2025-03-30T08:00:00"}}
            << QJsonObject{{"summary", "Nuit"}, {"start", at("2025-03-29T22:00:00+01:00")}, {"end", at("2025-03-30T08:00:00+02:00")}};
        // Times that already carry Z or an offset are sent verbatim.
        QTest::newRow("offsets given are kept")
            << QJsonObject{{"summary", "Appel"}, {"start_datetime", "2025-07-01T10:00:00Z"}, {"end_datetime", "2025-07-01T11:00:00-04:00"}}
            << QJsonObject{{"summary", "Appel"}, {"start", at("2025-07-01T10:00:00Z")}, {"end", at("2025-07-01T11:00:00-04:00")}};
        // A non-text summary becomes empty, and missing times become the bare current offset as
        // their dateTime.
        QTest::newRow("missing texts become today's offset")
            << QJsonObject{{"summary", 3}}
            << QJsonObject{{"summary", ""}, {"start", at("+01:00")}, {"end", at("+01:00")}};
        // Attendees are split on commas and trimmed; empty pieces are dropped, while the piece of
        // a no-break space and a space ends as an empty email that is still listed.
        QTest::newRow("optional members")
            << QJsonObject{{"summary", "Déjeuner"}, {"start_datetime", "2025-03-01T12:00:00+01:00"},
                           {"end_datetime", "2025-03-01T13:00:00+01:00"}, {"description", ""}, {"location", "Lyon"},
                           {"attendees", "a@example.org,, b@example.org ,\u00a0 ,"}}
            << QJsonObject{{"summary", "Déjeuner"}, {"start", at("2025-03-01T12:00:00+01:00")},
                           {"end", at("2025-03-01T13:00:00+01:00")}, {"description", ""}, {"location", "Lyon"},
                           {"attendees", QJsonArray{QJsonObject{{"email", "a@example.org"}}, QJsonObject{{"email", "b@example.org"}},
                                                    QJsonObject{{"email", ""}}}}};
        // Only commas give an empty attendee array, which is still sent.
        QTest::newRow("attendees of only commas")
            << QJsonObject{{"summary", "X"}, {"start_datetime", "2025-03-01T12:00:00Z"}, {"end_datetime", "2025-03-01T13:00:00Z"},
                           {"attendees", ",,"}}
            << QJsonObject{{"summary", "X"}, {"start", at("2025-03-01T12:00:00Z")}, {"end", at("2025-03-01T13:00:00Z")},
                           {"attendees", QJsonArray()}};
    }

    void createBody()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QJsonObject, expected);
        GoogleFixture fixture;
        fixture.server.on("POST", kEvents, Response::json(QJsonObject{{"id", "new1"}}));

        const TaskOutcome<QString> outcome = awaitTask(GoogleTools::runCalendarCreateEvent(args, fixture.api()));
        QCOMPARE(thrownText(outcome.error), QString());
        // The reply text joins the summary with the id the server returned.
        QCOMPARE(*outcome.value, QStringLiteral("Evenement cree : ") + expected.value("summary").toString()
                                     + QStringLiteral(" [id:new1]"));
        const FakeHttpServer::Request request = fixture.server.lastRequest();
        // The body must be sent as JSON.
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.json().object(), expected);
    }

    void attendeeList_data()
    {
        QTest::addColumn<QJsonValue>("attendees");
        QTest::addColumn<bool>("none");
        QTest::addColumn<QStringList>("expected");
        // Absent or non-text attendees give no list, so the member is left out; an empty text
        // gives an empty list.
        QTest::newRow("absent") << QJsonValue() << true << QStringList();
        QTest::newRow("not a text") << QJsonValue(QJsonArray{"a@x.org"}) << true << QStringList();
        QTest::newRow("empty") << QJsonValue("") << false << QStringList();
        QTest::newRow("comma and space") << QJsonValue("a@x.org, b@y.org") << false << QStringList{"a@x.org", "b@y.org"};
        // Trimming removes the tab but keeps the line break.
        QTest::newRow("tab trimmed, line break kept") << QJsonValue("\ta@x.org\n") << false << QStringList{"a@x.org\n"};
    }

    void attendeeList()
    {
        QFETCH(QJsonValue, attendees);
        QFETCH(bool, none);
        QFETCH(QStringList, expected);
        const QJsonObject args{{"attendees", attendees}};
        const std::optional<QStringList> list = GoogleTools::attendeeList(JsonRead::optionalText(args, QStringLiteral("attendees")));
        QCOMPARE(!list, none);
        if (list)
            QCOMPARE(*list, expected);
    }

    // A 200 answer with no body still succeeds, with an empty id in the text.
    void createWithEmptyAnswer()
    {
        GoogleFixture fixture;
        fixture.server.on("POST", kEvents, Response::reply(200));
        const TaskOutcome<QString> outcome = awaitTask(fixture.api().createEvent(
            QStringLiteral("Yoga"), QStringLiteral("2025-03-01T10:00:00Z"), QStringLiteral("2025-03-01T11:00:00Z"),
            std::nullopt, std::nullopt, std::nullopt));
        QCOMPARE(*outcome.value, QStringLiteral("Evenement cree : Yoga [id:]"));
        // With every optional argument missing only these three members are sent; QJsonObject
        // lists its keys in sorted order.
        QCOMPARE(fixture.server.lastRequest().json().object().keys(), (QStringList{"end", "start", "summary"}));
    }

    // The fields object holds only what was given.
    void updateFields_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QJsonObject>("expected");
        // Unlike creation, a zone-less time is sent as given, with no offset added.
        QTest::newRow("end only") << QJsonObject{{"event_id", "ev1"}, {"end_datetime", "2025-03-01T12:00:00"}}
                                  << QJsonObject{{"end", QJsonObject{{"dateTime", "2025-03-01T12:00:00"}, {"timeZone", "Europe/Paris"}}}};
        // An empty summary is still sent, while a non-text location is left out.
        QTest::newRow("empty summary is sent") << QJsonObject{{"event_id", "ev1"}, {"summary", ""}, {"location", 4}}
                                               << QJsonObject{{"summary", ""}};
        // With nothing to change an empty object is still sent in a PATCH.
        QTest::newRow("nothing to change") << QJsonObject{{"event_id", "ev1"}} << QJsonObject();
        QTest::newRow("all") << QJsonObject{{"event_id", "ev1"}, {"summary", "S"}, {"description", "D"}, {"location", "L"},
                                            {"start_datetime", "a"}, {"end_datetime", "b"}}
                             << QJsonObject{{"summary", "S"}, {"description", "D"}, {"location", "L"},
                                            {"start", QJsonObject{{"dateTime", "a"}, {"timeZone", "Europe/Paris"}}},
                                            {"end", QJsonObject{{"dateTime", "b"}, {"timeZone", "Europe/Paris"}}}};
    }

    void updateFields()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QJsonObject, expected);
        GoogleFixture fixture;
        // Updates go to the event's own path, by PATCH.
        fixture.server.on("PATCH", kEvents + QStringLiteral("/ev1"), Response::reply(200, "{\"id\":\"ev1\"}"));
        const TaskOutcome<QString> outcome = awaitTask(GoogleTools::runCalendarUpdateEvent(args, fixture.api()));
        QCOMPARE(*outcome.value, QStringLiteral("Evenement mis a jour"));
        QCOMPARE(fixture.server.lastRequest().method, QStringLiteral("PATCH"));
        QCOMPARE(fixture.server.lastRequest().json().object(), expected);
    }

    // The update renews an expired token itself, once.
    void updateRenewal_data()
    {
        // One reply per PATCH, in the order listed.
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("renewalWorks");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("patches");
        QTest::addColumn<int>("renewals");
        // 401, then renewal, then a retry that succeeds: two PATCHes and one renewal.
        QTest::newRow("renewed") << QList<int>{401, 200} << true << QStringLiteral("Evenement mis a jour") << 2 << 1;
        // The retry's 401 is not renewed again and surfaces as the expired-token error.
        QTest::newRow("second 401 escapes") << QList<int>{401, 401} << true << QStringLiteral("Token Google expire.") << 2 << 1;
        // When renewal fails its status and body surface as the error and the PATCH is not
        // retried.
        QTest::newRow("renewal fails") << QList<int>{401, 200} << false << QStringLiteral("Google erreur 400: bad grant") << 1 << 1;
        // Any status other than 401 surfaces with its body and never triggers a renewal.
        QTest::newRow("other error, no renewal") << QList<int>{404, 200} << true << QStringLiteral("Google erreur 404: gone") << 1 << 0;
    }

    void updateRenewal()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(bool, renewalWorks);
        QFETCH(QString, expected);
        QFETCH(int, patches);
        QFETCH(int, renewals);
        GoogleFixture fixture;
        for (int status : statuses)
            fixture.server.on("PATCH", kEvents + QStringLiteral("/ev1"),
                              Response::reply(status, status == 404 ? "gone" : "{}", "application/json"));
        // Either the fixture scripts a working renewal, or the OAuth function answers 400.
        if (renewalWorks)
            fixture.renewalGives();
        else
            fixture.server.on("POST", "/functions/v1/google-oauth", Response::reply(400, "bad grant"));

        const TaskOutcome<QString> outcome = awaitTask(
            GoogleTools::runCalendarUpdateEvent(QJsonObject{{"event_id", "ev1"}, {"summary", "S"}}, fixture.api()));
        // Success text or error text, whichever the task produced, must match.
        QCOMPARE(outcome.value ? *outcome.value : thrownText(outcome.error), expected);
        const auto sent = fixture.requestsTo(kEvents + QStringLiteral("/ev1"));
        QCOMPARE(sent.size(), patches);
        QCOMPARE(fixture.renewals(), renewals);
        // The retry repeats the same body, sent with the renewed token.
        if (patches == 2) {
            QCOMPARE(sent.at(1).header("Authorization"), QByteArray("Bearer at-2"));
            QCOMPARE(sent.at(1).json(), sent.at(0).json());
        }
    }

    void deleteEvent()
    {
        GoogleFixture fixture;
        // The id is percent-encoded in the path: the space as %20 and é as its UTF-8 bytes %C3%A9.
        fixture.server.on("DELETE", kEvents + QStringLiteral("/ev%201%C3%A9"), Response::reply(204));
        const TaskOutcome<QString> outcome =
            awaitTask(GoogleTools::runCalendarDeleteEvent(QJsonObject{{"event_id", "ev 1é"}}, fixture.api()));
        QCOMPARE(thrownText(outcome.error), QString());
        QCOMPARE(*outcome.value, QStringLiteral("Événement supprimé"));
        QCOMPARE(fixture.server.lastRequest().method, QStringLiteral("DELETE"));
        QCOMPARE(fixture.server.lastRequest().path, kEvents + QStringLiteral("/ev%201%C3%A9"));

        // The reply text follows the app language set here.
        TextLanguage::setAppLanguage(QStringLiteral("en"));
        const TaskOutcome<QString> english =
            awaitTask(GoogleTools::runCalendarDeleteEvent(QJsonObject{{"event_id", "ev 1é"}}, fixture.api()));
        QCOMPARE(*english.value, QStringLiteral("Event deleted"));
    }
};

TARNEL_TEST(TstGoogleCalendar)
#include "tst_googlecalendar.moc"
