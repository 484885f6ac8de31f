/*
 * Sends one synthetic chord through XTEST. It looks up the keycodes of each held modifier and of
 * the key before sending any event, so a key missing from the keyboard leaves nothing pressed.
 * pressKey(XK_n, Control|Shift) sends Control down, Shift down, n down, n up, Shift up, Control
 * up.
 */
#include "platform/x11/KeyPress.h"

#include "platform/x11/KeySynth.h"
#include "platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <QVarLengthArray>

bool pressKey(quint32 keysym, Qt::KeyboardModifiers modifiers)
{
    if (!KeySynth::isTrusted())
        return false;
    Display *display = X11Connection::display();
    if (!display)
        return false;

    // Holds at most the four modifier keycodes, in press order, so the release loop below can walk
    // it backwards.
    QVarLengthArray<KeyCode, 4> held;
    const struct
    {
        Qt::KeyboardModifier modifier;
        KeySym keysym;
    } modifierKeys[] = {{Qt::ControlModifier, XK_Control_L},
                        {Qt::ShiftModifier, XK_Shift_L},
                        {Qt::AltModifier, XK_Alt_L},
                        {Qt::MetaModifier, XK_Super_L}};
    for (const auto &modifierKey : modifierKeys) {
        if (!modifiers.testFlag(modifierKey.modifier))
            continue;
        const KeyCode code = XKeysymToKeycode(display, modifierKey.keysym);
        if (code == 0)
            return false;
        held.append(code);
    }
    const KeyCode key = XKeysymToKeycode(display, KeySym(keysym));
    if (key == 0)
        return false;

    for (KeyCode code : held)
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    for (auto code = held.crbegin(); code != held.crend(); ++code)
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    // Sent now, not at Qt's next write on the connection.
    XFlush(display);
    return true;
}
