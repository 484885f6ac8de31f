#pragma once

#include <QtGlobal>

typedef struct _XDisplay Display;
struct xcb_connection_t;

// Qt's own connection to the X server, for the facilities whose events come
// through Qt's event loop. Main thread only.
namespace X11Connection {

// Null when Qt does not run on X11 (offscreen, Wayland) or has no Xlib
// display next to its xcb connection.
Display *display();
xcb_connection_t *connection();
// The root window of the default screen; 0 without a connection.
quint32 rootWindow();

// The modifier bits X reports for the Alt, Super and Num Lock keys of the
// current keyboard map (each 0 when the map has no such key).
struct ModifierMasks
{
    quint16 alt = 0;
    quint16 super = 0;
    quint16 numLock = 0;
};
ModifierMasks modifierMasks(Display *display);

} // namespace X11Connection
