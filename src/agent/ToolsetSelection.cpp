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

// Only the tools of the sets count here, not their model.
const QList<Group> &groups()
{
    static const QList<Group> table{
        {"apple_mail", [] { return namesStartingWith(emailToolset(QString()).tools, "apple_mail"); }},
        {"gmail", [] { return namesStartingWith(emailToolset(QString()).tools, "gmail"); }},
        {"spotify",
         [] {
             return filtered(musicToolset(QString()).tools, [](const QString &name) {
                 return name.startsWith(QLatin1String("spotify"))
                     && name != QLatin1String("spotify_get_show_episodes");
             });
         }},
        {"apple_music", [] { return namesIn(musicToolset(QString()).tools, {"apple_music_play"}); }},
        {"podcasts",
         [] {
             return namesIn(musicToolset(QString()).tools, {"spotify_get_show_episodes", "apple_podcast_episodes"});
         }},
        {"apple_calendar", [] { return namesStartingWith(calendarToolset(QString()).tools, "apple_calendar"); }},
        {"google_calendar", [] { return namesStartingWith(calendarToolset(QString()).tools, "calendar_"); }},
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

ToolSet toolsetForCategory(const QString &category, const SkillManager &skills, const UserDefaults &settings)
{
    const QString model = defaultModel(settings);
    if (const std::optional<Skill> skill = skills.skillForCategory(category)) {
        const ToolSet builtIn = categoryToolset(category, model);
        ToolSet set{modelOf(*skill, builtIn.model),
                    skill->toolGroups.isEmpty() ? builtIn.tools : toolsForGroups(skill->toolGroups)};
        if (!offersMemory(set.tools))
            set.tools << memoryToolDefinition();
        return set;
    }
    if (const std::optional<Skill> skill = skills.skillNamed(category))
        return skillDefaultToolset(*skill, model);
    return categoryToolset(category, model);
}

ToolSet categoryToolset(const QString &category, const QString &model)
{
    if (category == QLatin1String("email"))
        return emailToolset(model);
    if (category == QLatin1String("music"))
        return musicToolset(model);
    if (category == QLatin1String("calendar"))
        return calendarToolset(model);
    if (category == QLatin1String("travel"))
        return travelToolset(model);
    if (category == QLatin1String("notion"))
        return ToolSet{model, notionToolDefinitions() + ToolDefinitions{memoryToolDefinition()}};
    if (category == QLatin1String("system"))
        return ToolSet{model, systemToolDefinitions() + ToolDefinitions{memoryToolDefinition()}};
    return generalToolset(model);
}

ToolSet skillDefaultToolset(const Skill &skill, const QString &model)
{
    ToolSet set{modelOf(skill, model), toolsForGroups(skill.toolGroups)};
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
