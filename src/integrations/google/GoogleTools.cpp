/*
 * Builds the agent's calendar, Drive and Gmail tool records and the bodies behind them. Each
 * record wraps a body in a closure holding its own client copy, so every call passes the arguments
 * object and that client to a run function. Every body except the update one puts its argument
 * reads and client call into a lambda and hands it to withRenewal. That lambda captures the
 * frame's args and api by reference, and withRenewal may invoke it a second time after renewing
 * the token. The update body calls the client directly.
 */
#include "integrations/google/GoogleTools.h"

#include "agent/AgentToolRecords.h"
#include "integrations/common/JsonRead.h"
#include "core/Localization.h"
#include "integrations/oauth/RefreshRetry.h"

#include <QJsonArray>
#include <QTimeZone>

namespace GoogleTools {
namespace {

// Reads a required string argument by name; the key literal is converted from Latin-1, which holds
// since every key used here is plain ASCII.
QString text(const QJsonObject &args, const char *key)
{
    return JsonRead::text(args, QString::fromLatin1(key));
}

// Like text, but keeps absence apart from a value, so optional fields such as description,
// location or cc can be left out of the request entirely.
std::optional<QString> optionalText(const QJsonObject &args, const char *key)
{
    return JsonRead::optionalText(args, QString::fromLatin1(key));
}

// The call runs again after a renewal and reads the token afresh; `api` is
// owned by the calling body's frame, which outlives both attempts. The task
// is made in a statement of its own and then awaited: GCC 12 destroys a
// closure that is converted to a function inside an awaited expression one
// time too many, which frees what it captured.
QCoro::Task<QString> withRenewal(const GoogleAPI &api, std::function<QCoro::Task<QString>()> call)
{
    // The same `call` is invoked for each attempt, so everything it reads from the arguments is
    // read again on a retry rather than reused from the first attempt.
    return withGoogleRenewal<QString>(std::move(call), api.oauth());
}

// Space, tab and the other Unicode space separators; line breaks are not
// blanks here.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Trims blanks at both ends only, so an outer line break stops the scan: for "\n a \t" the end
// loses the tab and space, the start stops at the line break, and the result is "\n a".
QString trimBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

using Body = QCoro::Task<QString> (*)(QJsonObject, GoogleAPI);

// Turns a body function pointer and a client into an agent tool under the given name; the closure
// is what the agent calls with each request's arguments.
AgentTool record(const char *name, Body body, const GoogleAPI &api)
{
    // The body gets its own copies, so a call in flight outlives a rebuild
    // of the tool list.
    return AgentToolRecords::record(QString::fromLatin1(name),
                                    [body, api](QJsonObject arguments) { return body(std::move(arguments), api); });
}

// The answer of a deletion is not read.
QCoro::Task<QString> deleteEvent(GoogleAPI api, QString eventId)
{
    // Awaiting the request before returning lets any exception it raises reach withRenewal in
    // runCalendarDeleteEvent, before the tool reports success.
    co_await api.deleteRequest(GoogleAPI::eventAddress(eventId));
    co_return QString();
}

} // namespace

std::optional<QStringList> attendeeList(const std::optional<QString> &attendees)
{
    if (!attendees)
        return std::nullopt;
    QStringList list;
    for (const QString &piece : attendees->split(QLatin1Char(','), Qt::SkipEmptyParts))
        list << trimBlanks(piece);
    return list;
}

QCoro::Task<QString> runCalendarListEvents(QJsonObject args, GoogleAPI api)
{
    // args and api live in this coroutine's frame, which stays alive until attempts completes, so
    // the references remain valid for both attempts; max_results falls back to 10.
    QCoro::Task<QString> attempts = withRenewal(api, [&api, &args]() {
        return api.listEvents(optionalText(args, "time_min"), optionalText(args, "time_max"),
                              JsonRead::integer(args, QStringLiteral("max_results"), 10));
    });
    co_return co_await std::move(attempts);
}

QCoro::Task<QString> runCalendarCreateEvent(QJsonObject args, GoogleAPI api)
{
    QCoro::Task<QString> attempts = withRenewal(api, [&api, &args]() {
        // The attendee list is built inside the lambda, so each attempt parses the arguments
        // again.
        const std::optional<QStringList> attendees = attendeeList(optionalText(args, "attendees"));
        return api.createEvent(text(args, "summary"), text(args, "start_datetime"), text(args, "end_datetime"),
                               optionalText(args, "description"), optionalText(args, "location"), attendees);
    });
    co_return co_await std::move(attempts);
}

QCoro::Task<QString> runCalendarUpdateEvent(QJsonObject args, GoogleAPI api)
{
    // Only the fields the model supplied go into the patch object, so omitted fields stay out of
    // the update instead of being sent empty.
    QJsonObject fields;
    for (const char *key : {"summary", "description", "location"}) {
        if (const std::optional<QString> value = optionalText(args, key))
            fields.insert(QString::fromLatin1(key), *value);
    }
    // Start and end are both tagged with this machine's system time zone id, so a changed start or
    // end is read in the same zone.
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    if (const std::optional<QString> start = optionalText(args, "start_datetime"))
        fields.insert(QStringLiteral("start"),
                      QJsonObject{{QStringLiteral("dateTime"), *start}, {QStringLiteral("timeZone"), zone}});
    if (const std::optional<QString> end = optionalText(args, "end_datetime"))
        fields.insert(QStringLiteral("end"), QJsonObject{{QStringLiteral("dateTime"), *end}, {QStringLiteral("timeZone"), zone}});
    // The client renews the token itself for this one.
    co_return co_await api.updateEvent(text(args, "event_id"), fields);
}

QCoro::Task<QString> runCalendarDeleteEvent(QJsonObject args, GoogleAPI api)
{
    // The deletion's answer is discarded; the localized message is returned only once the request
    // has completed without throwing.
    QCoro::Task<QString> attempts = withRenewal(api, [&api, &args]() { return deleteEvent(api, text(args, "event_id")); });
    co_await std::move(attempts);
    co_return L(QStringLiteral("api_event_deleted"));
}

QCoro::Task<QString> runGmailListMessages(QJsonObject args, GoogleAPI api)
{
    QCoro::Task<QString> attempts = withRenewal(api, [&api, &args]() {
        // The query is required here, and the count falls back to 5, unlike the calendar's 10.
        return api.listMessages(text(args, "query"), JsonRead::integer(args, QStringLiteral("max_results"), 5));
    });
    co_return co_await std::move(attempts);
}

QCoro::Task<QString> runGmailReadMessage(QJsonObject args, GoogleAPI api)
{
    QCoro::Task<QString> attempts = withRenewal(api, [&api, &args]() { return api.readMessage(text(args, "message_id")); });
    co_return co_await std::move(attempts);
}

QCoro::Task<QString> runGmailDraft(QJsonObject args, GoogleAPI api)
{
    QCoro::Task<QString> attempts = withRenewal(api, [&api, &args]() {
        return api.createDraft(text(args, "to"), text(args, "subject"), text(args, "body"), optionalText(args, "cc"));
    });
    co_return co_await std::move(attempts);
}

QCoro::Task<QString> runDriveSearch(QJsonObject args, GoogleAPI api)
{
    QCoro::Task<QString> attempts = withRenewal(api, [&api, &args]() {
        // Drive search always asks for 10 files; no argument changes that count.
        return api.searchFiles(text(args, "query"), optionalText(args, "file_type"), 10);
    });
    co_return co_await std::move(attempts);
}

QCoro::Task<QString> runDriveListRecent(QJsonObject args, GoogleAPI api)
{
    // drive_list_recent takes no arguments; the count is fixed at 10.
    Q_UNUSED(args);
    QCoro::Task<QString> attempts = withRenewal(api, [&api]() { return api.recentFiles(10); });
    co_return co_await std::move(attempts);
}

QCoro::Task<QString> runDriveReadDocument(QJsonObject args, GoogleAPI api)
{
    QCoro::Task<QString> attempts = withRenewal(api, [&api, &args]() { return api.readDocument(text(args, "file_id")); });
    co_return co_await std::move(attempts);
}

AgentToolList calendarRecords(GoogleAPI api)
{
    return {
        record("calendar_list_events", &runCalendarListEvents, api),
        record("calendar_create_event", &runCalendarCreateEvent, api),
        record("calendar_update_event", &runCalendarUpdateEvent, api),
        record("calendar_delete_event", &runCalendarDeleteEvent, api),
    };
}

AgentToolList driveRecords(GoogleAPI api)
{
    return {
        record("drive_search", &runDriveSearch, api),
        record("drive_list_recent", &runDriveListRecent, api),
        record("drive_read_document", &runDriveReadDocument, api),
    };
}

AgentToolList gmailRecords(GoogleAPI api)
{
    return {
        record("gmail_list_messages", &runGmailListMessages, api),
        record("gmail_read_message", &runGmailReadMessage, api),
        record("gmail_draft", &runGmailDraft, api),
    };
}

AgentToolList records(GoogleAPI api)
{
    return calendarRecords(api) + driveRecords(api) + gmailRecords(api);
}

} // namespace GoogleTools
