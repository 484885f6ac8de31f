#pragma once

#include "skills/Skill.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The skills file's JSON form: one compact top-level array of skill objects.
//
// Reading is strict: "id", "name", "icon", "prompt", "isEnabled",
// "createdAt" and "updatedAt" are required and must have their exact JSON
// type; "category", "isBuiltIn", "model", "toolGroups", "keywords",
// "examples" and "preferences" may be missing or null (giving none, false or
// empty) but fail when of another type. Unknown keys are ignored. One bad
// element fails the whole list. Ids are canonical UUID texts in either case;
// dates are numbers of seconds since 2001-01-01T00:00:00Z.
//
// Writing gives every key, upper-case ids, and leaves "category" and "model"
// out when they are none (never null).
namespace SkillCoding {

std::optional<QList<Skill>> decode(const QByteArray &json);
std::optional<QByteArray> encode(const QList<Skill> &skills);

} // namespace SkillCoding
