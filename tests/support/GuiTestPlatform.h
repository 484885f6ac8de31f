#pragma once

#include <QByteArray>
#include <QtGlobal>

// Test executables that check real X11 windows run on the xcb platform;
// without a display (a run outside scripts/test) they fall back to the
// offscreen one, and their X11-only checks skip.
inline void fallBackToOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
}
