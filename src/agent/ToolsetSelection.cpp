#include "agent/ToolsetSelection.h"

#include "skills/SkillManager.h"
#include "agent/ToolCatalogue.h"

#include <algorithm>
#include <functional>

using namespace ToolCatalogue;

namespace ToolsetSelection {

namespace {

bool offersMemory(const ToolDefinitions &tools)
{
    return std::any_of(tools.cbegin(), tools.cend(),
                       [](const ToolDefinition &tool) { return toolName(tool) == QLatin1String("memory"); });
}

ToolDefinitions filtered(const ToolDefinitions &tools, const std::function<bool(const QString &)> &keep)
{
    ToolDefinitions kept;
    for (const ToolDefinition &tool : tools) {
        if (keep(toolName(tool)))
            kept << tool;
    }
    return kept;
}

ToolDefinitions namesStartingWith(const ToolDefinitions &tools, const char *prefix)
{
    return filtered(tools, [prefix](const QString &name) { return name.startsWith(QLatin1String(prefix)); });
}

ToolDefinitions namesIn(const ToolDefinitions &tools, std::initializer_list<const char *> names)
{
    QStringList wanted;
    for (const char *name : names)
        wanted << QLatin1String(name);
    return filtered(tools, [&wanted](const QString &name) { return wanted.contains(name); });
}

QString modelOf(const Skill &skill, const QString &fallback)
{
    return skill.model && !skill.model->isEmpty() ? *skill.model : fallback;
}

struct Group
{
    const char *id;
    std::function<ToolDefinitions()> tools;
};

const QList<Group> &groups()
{
    static const QList<Group> table{
        {"apple_mail", [] { return namesStartingWith(emailToolset().tools, "apple_mail"); }},
        {"gmail", [] { return namesStartingWith(emailToolset().tools, "gmail"); }},
        {"spotify",
         [] {
             return filtered(musicToolset().tools, [](const QString &name) {
                 return name.startsWith(QLatin1String("spotify"))
                     && name != QLatin1String("spotify_get_show_episodes");
             });
         }},
        {"apple_music", [] { return namesIn(musicToolset().tools, {"apple_music_play"}); }},
        {"podcasts", [] { return namesIn(musicToolset().tools, {"spotify_get_show_episodes", "apple_podcast_episodes"}); }},
        {"apple_calendar", [] { return namesStartingWith(calendarToolset().tools, "apple_calendar"); }},
        {"google_calendar", [] { return namesStartingWith(calendarToolset().tools, "calendar_"); }},
        {"maps", [] { return namesIn(systemToolDefinitions(), {"system_apple_maps"}); }},
        {"drive", [] { return namesIn(systemToolDefinitions(), {"drive_search", "drive_list_recent", "drive_read_document"}); }},
        {"notes",
         [] { return namesIn(systemToolDefinitions(), {"system_write_to_app", "apple_notes_read", "apple_reminder_create"}); }},
        {"web", [] { return ToolDefinitions{webFetchGroupToolDefinition()}; }},
        {"memory", [] { return ToolDefinitions{memoryToolDefinition()}; }},
        {"email", [] { return toolsForGroup(QStringLiteral("apple_mail")) + toolsForGroup(QStringLiteral("gmail")); }},
        {"notion", [] { return notionToolDefinitions(); }},
        {"calendar",
         [] { return toolsForGroup(QStringLiteral("apple_calendar")) + toolsForGroup(QStringLiteral("google_calendar")); }},
        {"music",
         [] {
             return toolsForGroup(QStringLiteral("spotify")) + toolsForGroup(QStringLiteral("apple_music"))
                 + toolsForGroup(QStringLiteral("podcasts"));
         }},
        {"system", [] { return systemToolDefinitions(); }},
        {"wellbeing", [] { return ToolDefinitions{wellbeingFlagToolDefinition()}; }},
    };
    return table;
}

} // namespace

ToolSet toolsetForCategory(const QString &category, const SkillManager &skills)
{
    if (const std::optional<Skill> skill = skills.skillForCategory(category)) {
        const ToolSet builtIn = categoryToolset(category);
        ToolSet set{modelOf(*skill, builtIn.model),
                    skill->toolGroups.isEmpty() ? builtIn.tools : toolsForGroups(skill->toolGroups)};
        if (!offersMemory(set.tools))
            set.tools << memoryToolDefinition();
        return set;
    }
    if (const std::optional<Skill> skill = skills.skillNamed(category))
        return skillDefaultToolset(*skill);
    return categoryToolset(category);
}

ToolSet toolsetForCategory(const QString &category)
{
    return toolsetForCategory(category, SkillManager::shared());
}

ToolSet categoryToolset(const QString &category)
{
    if (category == QLatin1String("email"))
        return emailToolset();
    if (category == QLatin1String("music"))
        return musicToolset();
    if (category == QLatin1String("calendar"))
        return calendarToolset();
    if (category == QLatin1String("travel"))
        return travelToolset();
    if (category == QLatin1String("notion"))
        return ToolSet{defaultModel(), notionToolDefinitions() + ToolDefinitions{memoryToolDefinition()}};
    if (category == QLatin1String("system"))
        return ToolSet{defaultModel(), systemToolDefinitions() + ToolDefinitions{memoryToolDefinition()}};
    return generalToolset();
}

ToolSet skillDefaultToolset(const Skill &skill)
{
    ToolSet set{modelOf(skill, defaultModel()), toolsForGroups(skill.toolGroups)};
    set.tools << memoryToolDefinition() << openURLDefinition();
    return set;
}

QStringList toolGroupIds()
{
    QStringList ids;
    for (const Group &group : groups())
        ids << QLatin1String(group.id);
    return ids;
}

ToolDefinitions toolsForGroups(const QStringList &groupIds)
{
    ToolDefinitions tools;
    for (const QString &id : groupIds)
        tools << toolsForGroup(id);
    return tools;
}

ToolDefinitions toolsForGroup(const QString &groupId)
{
    for (const Group &group : groups()) {
        if (groupId == QLatin1String(group.id))
            return group.tools();
    }
    return {};
}

} // namespace ToolsetSelection
