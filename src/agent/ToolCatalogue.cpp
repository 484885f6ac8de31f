#include "agent/ToolCatalogue.h"

#include "agent/ToolList.h"
#include "core/UserDefaults.h"

namespace ToolCatalogue {

namespace {

QStringList list(std::initializer_list<const char *> names)
{
    QStringList result;
    for (const char *name : names)
        result << QLatin1String(name);
    return result;
}

ToolDefinitions inForm(std::initializer_list<const char *> names, const QString &form)
{
    ToolDefinitions result;
    for (const char *name : names)
        result << ToolList::definition(QLatin1String(name), form);
    return result;
}

ToolSet setOf(const QString &model, std::initializer_list<const char *> names)
{
    return ToolSet{model, ToolList::definitions(list(names))};
}

} // namespace

QString defaultModel(const UserDefaults &settings)
{
    const std::optional<QString> stored = settings.stringValue(QLatin1String(modelKey));
    // An empty model name would only make the request fail.
    if (!stored || stored->isEmpty())
        return QLatin1String(fallbackModel);
    return *stored;
}

const ToolDefinition &memoryToolDefinition()
{
    return ToolList::definition(QStringLiteral("memory"));
}

const ToolDefinition &openURLToolDefinition()
{
    return ToolList::definition(QStringLiteral("system_open_url"));
}

const ToolDefinition &writeToAppToolDefinition()
{
    return ToolList::definition(QStringLiteral("system_write_to_app"));
}

const ToolDefinition &notesReadToolDefinition()
{
    return ToolList::definition(QStringLiteral("apple_notes_read"));
}

const ToolDefinitions &notionToolDefinitions()
{
    static const ToolDefinitions definitions =
        ToolList::definitions(list({"notion_search", "notion_query_database", "notion_get_content",
                                     "notion_create_page", "notion_update_page", "notion_create_database"}));
    return definitions;
}

const ToolDefinitions &systemToolDefinitions()
{
    static const ToolDefinitions definitions = ToolList::definitions(list(
        {"system_open_app", "system_open_url", "system_web_fetch", "clipboard", "system_write_to_app",
         "system_set_timer", "system_volume", "system_run_shortcut", "apple_notes_read", "apple_reminder_create",
         "apple_contact_search", "system_apple_maps", "drive_search", "drive_list_recent", "drive_read_document"}));
    return definitions;
}

const ToolDefinitions &travelNotionToolDefinitions()
{
    static const ToolDefinitions definitions =
        inForm({"notion_search", "notion_create_page", "notion_get_content"}, QStringLiteral("travel"));
    return definitions;
}

const ToolDefinitions &travelEventToolDefinitions()
{
    static const ToolDefinitions definitions =
        inForm({"apple_calendar_create", "calendar_create_event"}, QStringLiteral("travel"));
    return definitions;
}

ToolDefinition openURLDefinition()
{
    return ToolList::definition(QStringLiteral("system_open_url"));
}

ToolDefinition webFetchGroupToolDefinition()
{
    return ToolList::definition(QStringLiteral("system_web_fetch"), QStringLiteral("web"));
}

ToolDefinition wellbeingFlagToolDefinition()
{
    return ToolList::definition(QStringLiteral("wellbeing_flag"));
}

ToolSet emailToolset(const QString &model)
{
    return setOf(model, {"apple_mail_draft", "apple_mail_list", "apple_mail_read", "apple_mail_search",
                         "gmail_list_messages", "gmail_read_message", "gmail_draft", "memory"});
}

ToolSet musicToolset(const QString &model)
{
    return setOf(model, {"spotify_search", "spotify_play", "spotify_pause", "spotify_next", "spotify_volume",
                         "spotify_status", "spotify_playlists", "spotify_toggle_like", "spotify_get_show_episodes",
                         "apple_music_play", "apple_podcast_episodes", "memory"});
}

ToolSet calendarToolset(const QString &model)
{
    return setOf(model, {"apple_calendar_list", "apple_calendar_create", "apple_calendar_update",
                         "apple_calendar_delete", "calendar_list_events", "calendar_create_event",
                         "calendar_update_event", "calendar_delete_event", "memory"});
}

ToolSet travelToolset(const QString &model)
{
    ToolDefinitions tools{
        ToolList::definition(QStringLiteral("system_apple_maps"), QStringLiteral("travel")),
        writeToAppToolDefinition(),
    };
    tools << travelNotionToolDefinitions() << travelEventToolDefinitions();
    tools << notesReadToolDefinition() << memoryToolDefinition();
    return ToolSet{model, tools};
}

ToolSet generalToolset(const QString &model)
{
    ToolDefinitions tools{
        openURLDefinition(),       ToolList::definition(QStringLiteral("system_open_app"), QStringLiteral("general")),
        memoryToolDefinition(),    writeToAppToolDefinition(),
        notesReadToolDefinition(),
    };
    tools << notionToolDefinitions();
    // The general set offers the memory tool once, in the place above.
    for (const ToolSet &set : {calendarToolset(model), emailToolset(model)}) {
        for (const ToolDefinition &tool : set.tools) {
            if (toolName(tool) != QLatin1String("memory"))
                tools << tool;
        }
    }
    return ToolSet{model, tools};
}

} // namespace ToolCatalogue
