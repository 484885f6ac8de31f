#include "AgentToolRecords.h"

#include "AgentLog.h"
#include "WellbeingFlagTool.h"

#include <QHash>
#include <QJsonArray>

namespace {

struct Parameter
{
    const char *name;
    const char *type;
    const char *description;
};

// How a record's schema carries its required parameters: the model's API
// reads no "required" key differently from an empty list.
enum class Required { Listed, EmptyList, Absent };

struct DesktopRecord
{
    const char *name;
    const char *description;
    QList<Parameter> parameters;
    Required required;
    QList<const char *> requiredNames;
};

const QList<DesktopRecord> &desktopRecords()
{
    static const QList<DesktopRecord> records{
        {"clipboard", "Copy or read macOS clipboard",
         {{"action", "string", "copy or read"}, {"text", "string", "Text to copy"}},
         Required::Listed, {"action"}},
        {"system_open_url",
         "Open any URL or website in the user's browser (TripAdvisor, booking sites, official websites, etc.)",
         {{"url", "string", "URL to open"}}, Required::Listed, {"url"}},
        {"system_web_fetch", "Read webpage content. Use url='current' to read the active Safari tab.",
         {{"url", "string", "URL or 'current' for active Safari tab"}}, Required::Listed, {"url"}},
        {"system_apple_maps",
         "Open Apple Maps: search (single or multiple places with |), or directions. All locations are geocoded "
         "for precise pins.",
         {{"action", "string", "search or directions"},
          {"query", "string",
           "Search query. Multiple places: separate with | (e.g. 'Colisee Rome | Fontaine de Trevi Rome | Pantheon "
           "Rome')"},
          {"destination", "string", "Destination for directions"},
          {"source", "string", "Start for directions (omit = current location)"},
          {"mode", "string", "driving/walking/transit"}},
         Required::Listed, {"action"}},
        {"system_open_app", "Open a macOS app by name", {{"app_name", "string", "App name"}}, Required::Listed,
         {"app_name"}},
        {"system_set_timer", "Set a timer with notification",
         {{"seconds", "integer", "Duration in seconds"}, {"label", "string", "Timer label"}}, Required::Listed,
         {"seconds"}},
        {"system_write_to_app", "Write text into Notes, TextEdit, or another app",
         {{"app_name", "string", "Target app name"}, {"text", "string", "Text to write"},
          {"title", "string", "Note title"}},
         Required::Listed, {"app_name", "text"}},
        {"system_run_shortcut", "Run a macOS Shortcut by name", {{"name", "string", "Shortcut name"}},
         Required::Listed, {"name"}},
        {"system_volume", "Set macOS system volume (0-100)",
         {{"level", "integer", "Volume 0-100"}, {"action", "string", "set/mute/unmute"}}, Required::EmptyList, {}},
        {"apple_notes_read", "Search and read Apple Notes",
         {{"query", "string", "Search term"}, {"count", "integer", "Max results (default 3)"}}, Required::Listed,
         {"query"}},
        {"apple_music_play", "Apple Music: action=play (with query to search), pause, next, previous",
         {{"query", "string", "Song/artist name"}, {"action", "string", "play/pause/next/previous"}},
         Required::Absent, {}},
        {"apple_podcast_episodes",
         "Search for a podcast and list its latest episodes by date. Can also open an episode in Apple Podcasts.",
         {{"query", "string", "Podcast name to search"},
          {"podcast_id", "string", "iTunes podcast ID (from previous search)"},
          {"limit", "integer", "Max episodes (default 10)"},
          {"open_url", "string", "Episode URL to open in Podcasts app"}},
         Required::Absent, {}},
        {"apple_calendar_list", "List Apple Calendar events",
         {{"start_date", "string", "Start ISO 8601"}, {"end_date", "string", "End ISO 8601"}}, Required::Absent, {}},
        {"apple_calendar_create", "Create an Apple Calendar event",
         {{"title", "string", "Event title"}, {"start_date", "string", "Start ISO 8601"},
          {"end_date", "string", "End ISO 8601"}, {"location", "string", "Location"}, {"notes", "string", "Notes"},
          {"calendar", "string", "Calendar name (e.g. Perso, Pro)"}},
         Required::Listed, {"title", "start_date", "end_date"}},
        {"apple_calendar_update", "Update an Apple Calendar event by ID",
         {{"event_id", "string", "Event ID"}, {"title", "string", "New title"},
          {"start_date", "string", "New start ISO 8601"}, {"end_date", "string", "New end ISO 8601"},
          {"location", "string", "New location"}, {"notes", "string", "New notes"}},
         Required::Listed, {"event_id"}},
        {"apple_calendar_delete", "Delete an Apple Calendar event by ID", {{"event_id", "string", "Event ID"}},
         Required::Listed, {"event_id"}},
        {"apple_mail_list", "List recent Apple Mail emails", {{"count", "integer", "Number (max 10)"}},
         Required::Absent, {}},
        {"apple_mail_read", "Read an Apple Mail email by index", {{"index", "integer", "Email index (1=newest)"}},
         Required::Listed, {"index"}},
        {"apple_mail_search", "Search Apple Mail by keyword in subject or sender",
         {{"query", "string", "Search keyword"}, {"max_results", "integer", "Max results (default 5)"}},
         Required::Listed, {"query"}},
        {"apple_mail_draft", "Create a draft in Apple Mail",
         {{"to", "string", "Recipient email"}, {"subject", "string", "Subject"}, {"body", "string", "Body text"},
          {"cc", "string", "CC email"}},
         Required::Listed, {"to", "subject", "body"}},
        {"apple_reminder_create", "Create Apple Reminders (single or batch)",
         {{"title", "string", "Reminder text"}, {"due_date", "string", "Due date ISO 8601"},
          {"due_dates", "array", "Multiple due dates"}, {"notes", "string", "Notes"},
          {"priority", "string", "high/medium/low/none"}, {"repeat_frequency", "string", "daily/weekly/monthly"},
          {"location", "string", "Location name"}, {"early_reminder", "string", "5min/15min/30min/1hour"}},
         Required::Listed, {"title"}},
        {"memory", "Save, search, or list user memories. Memories persist across conversations.",
         {{"action", "string", "save, search, or list"}, {"content", "string", "Content to save (for save action)"},
          {"category", "string", "Category: preference, info_perso, event, health, work, general"},
          {"query", "string", "Search query (for search action)"},
          {"expires_at", "string", "Expiration date ISO 8601 (for event memories)"}},
         Required::Listed, {"action"}},
        {"wellbeing_flag",
         "Set or check a wellbeing follow-up flag. Use action=set when user expresses distress. Use action=check at "
         "conversation start to see if follow-up is needed.",
         {{"action", "string", "set or check"},
          {"context", "string", "Brief context when setting (e.g. stress, crisis, deuil)"}},
         Required::Listed, {"action"}},
        {"apple_contact_search", "Search Apple Contacts by name", {{"name", "string", "Contact name"}},
         Required::Listed, {"name"}},
    };
    return records;
}

QJsonObject schemaOf(const DesktopRecord &record)
{
    QJsonObject properties;
    for (const Parameter &parameter : record.parameters) {
        QJsonObject property{{QStringLiteral("type"), QLatin1String(parameter.type)},
                             {QStringLiteral("description"), QLatin1String(parameter.description)}};
        if (QLatin1String(parameter.type) == QLatin1String("array"))
            property.insert(QStringLiteral("items"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}});
        properties.insert(QLatin1String(parameter.name), property);
    }
    QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")}, {QStringLiteral("properties"), properties}};
    if (record.required != Required::Absent) {
        QJsonArray required;
        for (const char *name : record.requiredNames)
            required.append(QLatin1String(name));
        schema.insert(QStringLiteral("required"), required);
    }
    return schema;
}

// The coroutines take their values as parameters, never through a lambda's
// captures: a lambda coroutine reads its captures from the closure, which
// may be gone before the task ends.
QCoro::Task<QString> impossible(QString name)
{
    co_return AgentToolRecords::unavailableAnswer(name);
}

AgentTool makeRecord(const QString &name, QString description, QJsonObject schema, AgentToolRecords::Body body)
{
    AgentTool tool;
    tool.id = name;
    tool.name = name;
    tool.category = AgentToolRecords::categoryOf(name);
    tool.description = std::move(description);
    tool.parametersSchema = std::move(schema);
    tool.execute = body ? std::move(body) : AgentToolRecords::unavailable(name);
    return tool;
}

} // namespace

namespace AgentToolRecords {

const QList<Slot> &registryOrder()
{
    static const QList<Slot> order = [] {
        const QList<std::pair<const char *, const char *>> table{
            {"clipboard", "core"},
            {"system_open_url", "core"},
            {"system_web_fetch", "navigation"},
            {"system_apple_maps", "navigation"},
            {"system_open_app", "system"},
            {"system_set_timer", "system"},
            {"system_write_to_app", "system"},
            {"system_run_shortcut", "system"},
            {"system_volume", "system"},
            {"apple_notes_read", "system"},
            {"notion_search", "notion"},
            {"notion_query_database", "notion"},
            {"notion_get_content", "notion"},
            {"notion_create_page", "notion"},
            {"notion_update_page", "notion"},
            {"notion_create_database", "notion"},
            {"apple_music_play", "music"},
            {"apple_podcast_episodes", "music"},
            {"spotify_search", "music"},
            {"spotify_play", "music"},
            {"spotify_pause", "music"},
            {"spotify_next", "music"},
            {"spotify_volume", "music"},
            {"spotify_status", "music"},
            {"spotify_playlists", "music"},
            {"spotify_get_show_episodes", "music"},
            {"spotify_toggle_like", "music"},
            {"apple_calendar_list", "calendar"},
            {"apple_calendar_create", "calendar"},
            {"apple_calendar_update", "calendar"},
            {"apple_calendar_delete", "calendar"},
            {"calendar_list_events", "calendar"},
            {"calendar_create_event", "calendar"},
            {"calendar_update_event", "calendar"},
            {"calendar_delete_event", "calendar"},
            {"drive_search", "drive"},
            {"drive_list_recent", "drive"},
            {"drive_read_document", "drive"},
            {"gmail_list_messages", "email"},
            {"gmail_read_message", "email"},
            {"gmail_draft", "email"},
            {"apple_mail_list", "email"},
            {"apple_mail_read", "email"},
            {"apple_mail_search", "email"},
            {"apple_mail_draft", "email"},
            {"apple_reminder_create", "system"},
            {"memory", "system"},
            {"wellbeing_flag", "system"},
            {"apple_contact_search", "system"},
        };
        QList<Slot> list;
        for (const auto &[name, category] : table)
            list.append({QLatin1String(name), QLatin1String(category)});
        return list;
    }();
    return order;
}

QString categoryOf(const QString &name)
{
    for (const Slot &slot : registryOrder()) {
        if (slot.name == name)
            return slot.category;
    }
    return {};
}

QString unavailableAnswer(const QString &name)
{
    return name + QStringLiteral(": action impossible.");
}

Body unavailable(const QString &name)
{
    return [name](QJsonObject) { return impossible(name); };
}

AgentTool desktopTool(const QString &name, Body body)
{
    for (const DesktopRecord &record : desktopRecords()) {
        if (QLatin1String(record.name) == name)
            return makeRecord(name, QString::fromUtf8(record.description), schemaOf(record), std::move(body));
    }
    return makeRecord(name, {}, {}, std::move(body));
}

AgentTool serviceTool(const QString &name, Body body)
{
    return makeRecord(name, {},
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                                  {QStringLiteral("properties"), QJsonObject()}},
                      std::move(body));
}

AgentToolList assemble(const AgentToolList &provided)
{
    QHash<QString, const AgentTool *> byName;
    for (const AgentTool &tool : provided) {
        if (categoryOf(tool.name).isEmpty()) {
            qCWarning(lcAgent) << "tool record without a place in the registry:" << tool.name;
            continue;
        }
        // A record provided later takes the slot: tests lay their stand-ins
        // over the app's own records.
        byName.insert(tool.name, &tool);
    }

    AgentToolList tools;
    tools.reserve(toolCount);
    for (const Slot &slot : registryOrder()) {
        if (const AgentTool *tool = byName.value(slot.name)) {
            tools.append(*tool);
        } else if (slot.name == QLatin1String("wellbeing_flag")) {
            tools.append(desktopTool(slot.name,
                                     [](QJsonObject arguments) { return WellbeingFlagTool::run(std::move(arguments)); }));
        } else {
            const bool onThisComputer = std::any_of(desktopRecords().begin(), desktopRecords().end(),
                                                    [&](const DesktopRecord &r) { return QLatin1String(r.name) == slot.name; });
            tools.append(onThisComputer ? desktopTool(slot.name) : serviceTool(slot.name));
        }
    }
    return tools;
}

} // namespace AgentToolRecords
