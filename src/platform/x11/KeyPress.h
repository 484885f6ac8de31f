#pragma once

#include <Qt>
#include <QtGlobal>

// One synthetic key press (down, then up) with modifier keys held, sent to
// the window that has the keyboard through XTEST on Qt's own connection.
// Main thread only. A free function: X11 takes the name KeyPress itself.
//
// Presses the modifiers (Control, Shift, Alt, Meta as Super), then the key
// named by its X key symbol (XK_n: 0x6e), and lets go of them all in the
// reverse order. False, with nothing sent, when synthetic keys cannot reach
// other applications (KeySynth::isTrusted()) or the keyboard has no key for
// one of them.
bool pressKey(quint32 keysym, Qt::KeyboardModifiers modifiers);
