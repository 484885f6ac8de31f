/*
 * Creates new skills and reads the skills' clock; makeNew reads it twice, so createdAt and
 * updatedAt can differ by a few microseconds.
 */
#include "skills/Skill.h"

#include <chrono>

Skill Skill::makeNew()
{
    Skill skill;
    skill.id = QUuid::createUuid();
    skill.isEnabled = true;
    skill.createdAt = now();
    skill.updatedAt = now();
    return skill;
}

double Skill::now()
{
    const auto sinceUnixEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceUnixEpoch).count();
    // Subtracting in whole microseconds before the one division keeps sub-millisecond precision;
    // for example, Unix time 978307260.5 s gives 60.5.
    return double(micros - referenceDateUnixSeconds * 1000000) / 1e6;
}
