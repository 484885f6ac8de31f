#pragma once

#include "skills/SkillPreferences.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One assistant that the user defines for the voice agent. A plain value:
// copies are independent, and two skills are equal when every field is.
struct Skill
{
    // Moments are kept as seconds since 2001-01-01T00:00:00Z, fraction
    // included, which is how the skills file stores them; a QDateTime would
    // round them to the millisecond and a save would change the file.
    static constexpr qint64 referenceDateUnixSeconds = 978307200;

    QUuid id;
    QString name;
    QString icon; // an emoji shown before the name
    QString prompt; // the instructions the agent follows while the skill is in use
    bool isEnabled = true;
    double createdAt = 0;
    double updatedAt = 0;
    std::optional<QString> category; // agent category the skill serves
    bool isBuiltIn = false;
    std::optional<QString> model; // a model id; none means the agent's default model
    QStringList toolGroups; // ids of ToolGroupInfo::all(), in the user's order
    QString keywords; // separated by commas
    QStringList examples;
    SkillPreferences preferences;

    bool operator==(const Skill &other) const = default;

    // A skill with a new random id, enabled, created and updated now, and
    // every other field empty or none.
    static Skill makeNew();

    // The current moment on the skills' clock, with sub-millisecond precision.
    static double now();
};
