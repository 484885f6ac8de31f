#include "platform/x11/KeySynth.h"

#include "platform/desktop/DesktopSession.h"
#include "platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// A paste is on the road of every dictation: ask the server about its
// extension once, not at each paste.
bool hasXTest(Display *display)
{
    static Display *asked = nullptr;
    static bool offered = false;
    if (display != asked) {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        offered = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
        asked = display;
    }
    return offered;
}

} // namespace

bool KeySynth::isTrusted()
{
    if (DesktopSession::isWayland())
        return false;
    Display *display = X11Connection::display();
    return display && hasXTest(display);
}

bool KeySynth::sendPaste()
{
    Display *display = X11Connection::display();
    if (!display || !hasXTest(display))
        return false;
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    if (control == 0 || v == 0)
        return false;
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, v, True, CurrentTime);
    XTestFakeKeyEvent(display, v, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    // Sent now, not whenever Qt next writes to the connection; no need to
    // wait for the server's answer.
    XFlush(display);
    return true;
}
