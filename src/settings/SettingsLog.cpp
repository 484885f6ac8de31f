#include "settings/SettingsLog.h"

Q_LOGGING_CATEGORY(lcSettings, "tarnel.settings", QtInfoMsg)
