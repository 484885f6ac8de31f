#include "KeySynth.h"

#include <QString>
#include <QtGlobal>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

bool isWaylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

bool hasXTest(Display *display)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
}

} // namespace

bool KeySynth::isTrusted()
{
    if (isWaylandSession())
        return false;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool trusted = hasXTest(display);
    XCloseDisplay(display);
    return trusted;
}

bool KeySynth::sendPaste()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    const bool ready = hasXTest(display) && control != 0 && v != 0;
    if (ready) {
        XTestFakeKeyEvent(display, control, True, CurrentTime);
        XTestFakeKeyEvent(display, v, True, CurrentTime);
        XTestFakeKeyEvent(display, v, False, CurrentTime);
        XTestFakeKeyEvent(display, control, False, CurrentTime);
        // The events must reach the server before the connection goes.
        XSync(display, False);
    }
    XCloseDisplay(display);
    return ready;
}
