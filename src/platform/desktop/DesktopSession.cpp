/*
 * Judged from the environment alone, read at each call; either variable is enough.
 */
#include "platform/desktop/DesktopSession.h"

#include <QString>
#include <QtGlobal>

bool DesktopSession::isWayland()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}
