#include "platform/x11/GlobalKeyMonitor.h"

#include "platform/x11/PortableKeys.h"
#include "platform/x11/X11Connection.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <xcb/xcb.h>

#include <cstring>

namespace {

// Monitors share the one selection on the root window.
int g_selections = 0;

// Master devices only: Qt selects its own events on the root window for all
// devices, and a selection replaces the earlier one of the same device.
void selectRawKeyPresses(Display *display, bool on)
{
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    if (on)
        XISetMask(mask, XI_RawKeyPress);
    XIEventMask eventMask{XIAllMasterDevices, int(sizeof mask), mask};
    XISelectEvents(display, DefaultRootWindow(display), &eventMask, 1);
    XFlush(display);
}

} // namespace

GlobalKeyMonitor::GlobalKeyMonitor(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
}

GlobalKeyMonitor::~GlobalKeyMonitor()
{
    stop();
}

bool GlobalKeyMonitor::start()
{
    if (m_active)
        return true;
    Display *display = X11Connection::display();
    int event = 0, error = 0;
    if (!display || !XQueryExtension(display, "XInputExtension", &m_inputOpcode, &event, &error))
        return false;
    if (g_selections++ == 0)
        selectRawKeyPresses(display, true);
    m_active = true;
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

void GlobalKeyMonitor::stop()
{
    if (!m_active)
        return;
    m_active = false;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    if (--g_selections == 0) {
        if (Display *display = X11Connection::display())
            selectRawKeyPresses(display, false);
    }
}

bool GlobalKeyMonitor::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    if ((event->response_type & ~0x80) != XCB_GE_GENERIC)
        return false;
    // The X Input 2 raw event: the generic event header (10 bytes), then the
    // device (2), the time (4) and the key code (4) at byte 16.
    auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
    if (generic->extension != m_inputOpcode || generic->event_type != XI_RawKeyPress)
        return false;
    // Tarnel's own windows have LocalKeyMonitor.
    if (QGuiApplication::focusWindow())
        return false;
    quint32 keycode = 0;
    std::memcpy(&keycode, reinterpret_cast<const char *>(event) + 16, sizeof keycode);
    Display *display = X11Connection::display();
    if (!display || keycode > 255 || !m_handler)
        return false;
    const KeySym symbol = XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 0);
    m_handler(PortableKeys::keyCodeForKeysym(quint32(symbol)).value_or(-1));
    // Other monitors see it too; Qt itself ignores raw events.
    return false;
}
