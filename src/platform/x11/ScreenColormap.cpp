/*
 * Installs one application-wide event filter. As each QWindow gets its native X window, the filter
 * swaps the window's own colormap for the screen's default one, when the window uses the default
 * visual; applyToEveryWindow() also handles the windows that exist already.
 */
#include "platform/x11/ScreenColormap.h"

#include "platform/x11/X11Connection.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#include <X11/Xlib.h>

namespace {

// Names the single filter instance, so a later applyToEveryWindow() finds it among the
// application's children and does nothing.
const char *const kObjectName = "tarnelScreenColormap";

void useDefaultColormap(QWindow *window)
{
    Display *display = X11Connection::display();
    // A window without a native handle has no X window yet; the filter reaches it later, at
    // SurfaceCreated.
    if (!display || !window->handle())
        return;
    const auto id = ::Window(window->winId());
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, id, &attributes) || !attributes.screen)
        return;
    if (attributes.visual != DefaultVisualOfScreen(attributes.screen))
        return;
    const Colormap colormap = DefaultColormapOfScreen(attributes.screen);
    if (attributes.colormap != colormap)
        XSetWindowColormap(display, id, colormap);
}

} // namespace

ScreenColormap::ScreenColormap(QObject *parent)
    : QObject(parent)
{
    setObjectName(QLatin1String(kObjectName));
}

void ScreenColormap::applyToEveryWindow()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !X11Connection::display() || app->findChild<ScreenColormap *>(QLatin1String(kObjectName)))
        return;
    app->installEventFilter(new ScreenColormap(app));
    for (QWindow *window : QGuiApplication::allWindows())
        useDefaultColormap(window);
}

bool ScreenColormap::eventFilter(QObject *watched, QEvent *event)
{
    // Made, not yet shown: the window manager and the screen only ever see
    // the default colormap.
    if (event->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated) {
        if (auto *window = qobject_cast<QWindow *>(watched))
            useDefaultColormap(window);
    }
    // Passes every event on, so windows still get their surface events.
    return QObject::eventFilter(watched, event);
}
