/*
 * Turns plain QWindows into floating overlays. configure() sets the window flags once and ties a
 * Qt Quick window's translucent colour to the compositor state. orderFront() maps the window with
 * its workspace hints and raises it, and orderOut() hides it. The X11 hints go through Xlib on
 * Qt's own display, so on another platform x11Display() is null and only the Qt flags take effect.
 */
#include "platform/x11/OverlayWindow.h"

#include "platform/x11/CompositorWatch.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace {

// Null unless Qt's platform plugin is xcb, so callers skip the X11 work under Wayland or
// offscreen.
Display *x11Display()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

} // namespace

void OverlayWindow::configure(QWindow *window, Input input, CompositorWatch &compositor)
{
    if (!window)
        return;
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                          | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
    if (input == Input::PassesThrough)
        flags |= Qt::WindowTransparentForInput;
    window->setFlags(flags);
    // Mapping the window must not make the window manager activate it.
    window->setProperty("_q_showWithoutActivating", true);
    followCompositor(window, compositor);
}

void OverlayWindow::followCompositor(QWindow *window, CompositorWatch &compositor)
{
    // Qt Quick windows have a "color"; other windows paint all of themselves.
    const QVariant colour = window->property("color");
    if (!colour.isValid())
        return;
    const QColor translucent = colour.value<QColor>();
    if (translucent.alpha() == 255)
        return;
    // The colour is read once, here, and the window pointer guard makes a late signal do nothing
    // once the window is gone. Example: a colour with alpha 128 stays while composited, gives way
    // to the palette's opaque Window colour when the compositor stops, and comes back when it
    // starts again.
    const auto apply = [window = QPointer<QWindow>(window), translucent](bool composited) {
        if (window)
            window->setProperty("color", composited ? translucent
                                                    : QGuiApplication::palette().color(QPalette::Window));
    };
    // The window is the connection's context, so the connection ends with the window; the
    // immediate call sets the right colour before any change is signalled.
    QObject::connect(&compositor, &CompositorWatch::activeChanged, window, apply);
    apply(compositor.isActive());
}

void OverlayWindow::orderFront(QWindow *window)
{
    if (!window)
        return;
    if (!window->isVisible()) {
        // Window managers read the workspace hints when a window is mapped,
        // and drop them when it is withdrawn: set them before every show.
        window->create();
        joinAllWorkspaces(window);
        window->show();
    }
    window->raise();
}

void OverlayWindow::orderOut(QWindow *window)
{
    if (window)
        window->hide();
}

std::optional<QRect> OverlayWindow::mainScreenArea()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

void OverlayWindow::joinAllWorkspaces(QWindow *window)
{
    Display *display = x11Display();
    if (!display)
        return;
    const auto id = static_cast<::Window>(window->winId());

    // _NET_WM_STATE gets the sticky state next to whatever Qt put there.
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom sticky = XInternAtom(display, "_NET_WM_STATE_STICKY", False);
    std::vector<Atom> atoms;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    // Reads at most 64 atoms and keeps them only as a 32-bit atom list, so an absent or
    // differently typed property starts the list empty.
    if (XGetWindowProperty(display, id, state, 0, 64, False, XA_ATOM, &type, &format, &count, &remaining,
                           &data) == Success && data) {
        if (type == XA_ATOM && format == 32) {
            const auto *existing = reinterpret_cast<const Atom *>(data);
            atoms.assign(existing, existing + count);
        }
        XFree(data);
    }
    if (std::find(atoms.begin(), atoms.end(), sticky) == atoms.end())
        atoms.push_back(sticky);
    XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(atoms.data()), static_cast<int>(atoms.size()));

    const Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
    const unsigned long allWorkspaces = kAllWorkspaces;
    XChangeProperty(display, id, desktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&allWorkspaces), 1);
    XFlush(display);
}
