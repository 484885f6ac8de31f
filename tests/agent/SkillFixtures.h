#pragma once

#include "skills/Skill.h"

#include <QMetaType>

#include <optional>

Q_DECLARE_METATYPE(Skill)

// A new enabled skill with the fields the agent's routing reads.
inline Skill makeSkill(const QString &name, std::optional<QString> category = std::nullopt, QStringList groups = {},
                       std::optional<QString> model = std::nullopt)
{
    Skill s = Skill::makeNew();
    s.name = name;
    s.category = std::move(category);
    s.toolGroups = std::move(groups);
    s.model = std::move(model);
    return s;
}
