#include "agent/ToolList.h"

namespace {

const QHash<QString, ToolEntry> &table()
{
    static const QHash<QString, ToolEntry> tools = [] {
        QHash<QString, ToolEntry> byName;
        for (const ToolList::Entries &entries :
             {ToolList::mailTools(), ToolList::musicTools(), ToolList::calendarTools(), ToolList::notionTools(),
              ToolList::systemTools()}) {
            for (const ToolEntry &entry : entries)
                byName.insert(toolName(entry.definition), entry);
        }
        return byName;
    }();
    return tools;
}

} // namespace

namespace ToolList {

const QStringList &names()
{
    static const QStringList order{
        QStringLiteral("clipboard"),
        QStringLiteral("system_open_url"),
        QStringLiteral("system_web_fetch"),
        QStringLiteral("system_apple_maps"),
        QStringLiteral("system_open_app"),
        QStringLiteral("system_set_timer"),
        QStringLiteral("system_write_to_app"),
        QStringLiteral("system_run_shortcut"),
        QStringLiteral("system_volume"),
        QStringLiteral("apple_notes_read"),
        QStringLiteral("notion_search"),
        QStringLiteral("notion_query_database"),
        QStringLiteral("notion_get_content"),
        QStringLiteral("notion_create_page"),
        QStringLiteral("notion_update_page"),
        QStringLiteral("notion_create_database"),
        QStringLiteral("apple_music_play"),
        QStringLiteral("apple_podcast_episodes"),
        QStringLiteral("spotify_search"),
        QStringLiteral("spotify_play"),
        QStringLiteral("spotify_pause"),
        QStringLiteral("spotify_next"),
        QStringLiteral("spotify_volume"),
        QStringLiteral("spotify_status"),
        QStringLiteral("spotify_playlists"),
        QStringLiteral("spotify_get_show_episodes"),
        QStringLiteral("spotify_toggle_like"),
        QStringLiteral("apple_calendar_list"),
        QStringLiteral("apple_calendar_create"),
        QStringLiteral("apple_calendar_update"),
        QStringLiteral("apple_calendar_delete"),
        QStringLiteral("calendar_list_events"),
        QStringLiteral("calendar_create_event"),
        QStringLiteral("calendar_update_event"),
        QStringLiteral("calendar_delete_event"),
        QStringLiteral("drive_search"),
        QStringLiteral("drive_list_recent"),
        QStringLiteral("drive_read_document"),
        QStringLiteral("gmail_list_messages"),
        QStringLiteral("gmail_read_message"),
        QStringLiteral("gmail_draft"),
        QStringLiteral("apple_mail_list"),
        QStringLiteral("apple_mail_read"),
        QStringLiteral("apple_mail_search"),
        QStringLiteral("apple_mail_draft"),
        QStringLiteral("apple_reminder_create"),
        QStringLiteral("memory"),
        QStringLiteral("wellbeing_flag"),
        QStringLiteral("apple_contact_search"),
    };
    return order;
}

const ToolEntry *find(const QString &name)
{
    const auto found = table().constFind(name);
    return found == table().constEnd() ? nullptr : &found.value();
}

const ToolDefinition &definition(const QString &name, const QString &form)
{
    const ToolEntry *entry = find(name);
    Q_ASSERT_X(entry, "ToolList::definition", qPrintable(name));
    if (form.isEmpty())
        return entry->definition;
    const auto found = entry->forms.constFind(form);
    Q_ASSERT_X(found != entry->forms.constEnd(), "ToolList::definition", qPrintable(name + QLatin1Char('/') + form));
    return found.value();
}

ToolDefinitions definitions(const QStringList &names)
{
    ToolDefinitions list;
    list.reserve(names.size());
    for (const QString &name : names)
        list << definition(name);
    return list;
}

} // namespace ToolList
