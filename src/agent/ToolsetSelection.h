#pragma once

#include "agent/ToolDefinition.h"

#include <QString>
#include <QStringList>

class SkillManager;
class UserDefaults;
struct Skill;

// Turns a request's routed category into the tool set (chat model and tool
// definitions) that the request carries. The category is a built-in id
// ("email", "notion", "music", "calendar", "system", "travel", "general"),
// the lowercased name of a skill the classifier picked, or a skill's stored
// category. Whatever the route, the memory tool is among the tools.
//
// Nothing here keeps state or fails: the enabled skills and the chat model
// (ToolCatalogue::defaultModel) are read afresh at each call, so an edited
// skill changes the next request.
// Main thread (the skills store lives there).
namespace ToolsetSelection {

// First match wins:
// 1. an enabled skill whose category is exactly `category`: the skill's
//    model (when not empty) and its groups' tools (when it has groups),
//    else those of categoryToolset(category); memory appended when missing;
// 2. an enabled skill named `category` (case and surrounding white space
//    ignored): skillDefaultToolset() of that skill;
// 3. categoryToolset(category).
ToolSet toolsetForCategory(const QString &category, const SkillManager &skills, const UserDefaults &settings);

// The built-in set of a category, compared exactly; anything unknown (a
// capitalised "Email" too) gives the general set.
// `model` is the set's chat model.
ToolSet categoryToolset(const QString &category, const QString &model);

// A skill's own set: its model or `model`; its groups' tools, then
// the memory and open-URL definitions (nothing is de-duplicated).
ToolSet skillDefaultToolset(const Skill &skill, const QString &model);

// The tool-group ids a skill may name, in the order they are matched:
// "apple_mail", "gmail", "spotify", "apple_music", "podcasts",
// "apple_calendar", "google_calendar", "maps", "drive", "notes", "web",
// "memory", "email", "notion", "calendar", "music", "system", "wellbeing".
// The skill editor offers seven of them; the others come from skills files.
QStringList toolGroupIds();

// The definitions of each group in turn, duplicates kept.
ToolDefinitions toolsForGroups(const QStringList &groupIds);
// The definitions of one group; an unknown id gives none.
ToolDefinitions toolsForGroup(const QString &groupId);

} // namespace ToolsetSelection
