#pragma once

#include <QLoggingCategory>

// The skills' own log: their file's state, never a skill's text.
Q_DECLARE_LOGGING_CATEGORY(lcSkills)
