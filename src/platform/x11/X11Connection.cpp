/*
 * Reaches Qt's X11 connection through the application's native interface and answers null or zero
 * when Qt runs elsewhere. It also reads the keyboard's modifier map to learn which modifier bits
 * Alt, Super and Num Lock carry.
 */
#include "platform/x11/X11Connection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace X11Connection {

namespace {

QNativeInterface::QX11Application *x11Application()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

} // namespace

Display *display()
{
    auto *x11 = x11Application();
    // display() and connection() each demand both handles, so the two are null together.
    return x11 && x11->connection() ? x11->display() : nullptr;
}

xcb_connection_t *connection()
{
    auto *x11 = x11Application();
    return x11 && x11->display() ? x11->connection() : nullptr;
}

quint32 rootWindow()
{
    Display *dpy = display();
    return dpy ? quint32(DefaultRootWindow(dpy)) : 0;
}

ModifierMasks modifierMasks(Display *dpy)
{
    ModifierMasks masks;
    if (!dpy)
        return masks;
    XModifierKeymap *map = XGetModifierMapping(dpy);
    if (!map)
        return masks;
    const KeyCode altL = XKeysymToKeycode(dpy, XK_Alt_L);
    const KeyCode altR = XKeysymToKeycode(dpy, XK_Alt_R);
    const KeyCode superL = XKeysymToKeycode(dpy, XK_Super_L);
    const KeyCode superR = XKeysymToKeycode(dpy, XK_Super_R);
    const KeyCode numLock = XKeysymToKeycode(dpy, XK_Num_Lock);
    // Shift, Lock and Control are fixed; the five others are assigned by the map.
    for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex; ++modifier) {
        // The bit of a modifier row is 1 shifted by its index: Mod1 is row 3, bit 0x08. A key
        // listed in several rows keeps the lowest row's bit, since a mask once set is not
        // overwritten.
        const quint16 bit = quint16(1u << modifier);
        for (int i = 0; i < map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            // Zero marks an empty slot in the row; a keysym missing from the keyboard also maps to
            // keycode 0, so it matches nothing here.
            if (code == 0)
                continue;
            if (!masks.alt && (code == altL || code == altR))
                masks.alt = bit;
            if (!masks.super && (code == superL || code == superR))
                masks.super = bit;
            if (!masks.numLock && code == numLock)
                masks.numLock = bit;
        }
    }
    XFreeModifiermap(map);
    return masks;
}

} // namespace X11Connection
