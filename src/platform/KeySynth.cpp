#include "KeySynth.h"

#include <QString>
#include <QtGlobal>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

bool isWaylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

} // namespace

bool KeySynth::isTrusted()
{
    if (isWaylandSession())
        return false;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool hasXTest = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
    XCloseDisplay(display);
    return hasXTest;
}
