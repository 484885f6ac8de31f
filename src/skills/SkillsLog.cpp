#include "skills/SkillsLog.h"

Q_LOGGING_CATEGORY(lcSkills, "tarnel.skills", QtInfoMsg)
