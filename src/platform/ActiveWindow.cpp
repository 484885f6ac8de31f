#include "ActiveWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The request comes from the user's own action (a shortcut press), which
// window managers honour as they do a taskbar click.
constexpr long kSourceUserAction = 2;

} // namespace

std::optional<ActiveWindow> ActiveWindow::current()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    std::optional<ActiveWindow> active;
    const Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &remaining, &data)
            == Success
        && type == XA_WINDOW && format == 32 && count == 1 && data) {
        // Format 32 data come as longs whatever the width of long.
        const Window window = *reinterpret_cast<unsigned long *>(data);
        if (window != None)
            active.emplace(quint32(window));
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return active;
}

bool ActiveWindow::activate() const
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_id;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = kSourceUserAction;
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = None;
    const Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}
