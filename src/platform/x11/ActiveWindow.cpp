#include "platform/x11/ActiveWindow.h"

#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The request comes from the user's own action (a shortcut press), which
// window managers honour as they do a taskbar click.
constexpr quint32 kSourceUserAction = 2;

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Atoms live as long as the X server; Qt's connection lasts the whole run,
// so each is asked for once.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    struct Cached
    {
        const char *name;
        xcb_atom_t atom;
    };
    static Cached cache[] = {{"_NET_ACTIVE_WINDOW", XCB_ATOM_NONE}, {"_NET_WM_PID", XCB_ATOM_NONE}};
    for (Cached &entry : cache) {
        if (std::strcmp(entry.name, name) != 0)
            continue;
        if (entry.atom == XCB_ATOM_NONE) {
            const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr));
            if (reply)
                entry.atom = reply->atom;
        }
        return entry.atom;
    }
    return XCB_ATOM_NONE;
}

Reply<xcb_get_property_reply_t> property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name,
                                         xcb_atom_t type, uint32_t length)
{
    if (name == XCB_ATOM_NONE)
        return nullptr;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, name, type, 0, length), nullptr));
    if (!reply || reply->type != type)
        return nullptr;
    return reply;
}

} // namespace

std::optional<ActiveWindow> ActiveWindow::current()
{
    xcb_connection_t *connection = X11Connection::connection();
    if (!connection)
        return std::nullopt;
    const auto reply = property(connection, X11Connection::rootWindow(), atom(connection, "_NET_ACTIVE_WINDOW"),
                                XCB_ATOM_WINDOW, 1);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return std::nullopt;
    const xcb_window_t window = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    return ActiveWindow(window);
}

qint64 ActiveWindow::processId() const
{
    xcb_connection_t *connection = X11Connection::connection();
    if (!connection)
        return 0;
    const auto reply = property(connection, m_id, atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return 0;
    return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
}

QStringList ActiveWindow::windowClass() const
{
    xcb_connection_t *connection = X11Connection::connection();
    if (!connection)
        return {};
    const auto reply = property(connection, m_id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    if (!reply || reply->format != 8)
        return {};
    // Two names, each ended by a NUL; Latin-1 as the property type says.
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    QStringList names;
    for (const QByteArray &name : value.split('\0')) {
        if (!name.isEmpty())
            names << QString::fromLatin1(name);
    }
    return names;
}

bool ActiveWindow::activate() const
{
    xcb_connection_t *connection = X11Connection::connection();
    const xcb_atom_t activeWindow = connection ? atom(connection, "_NET_ACTIVE_WINDOW") : xcb_atom_t(XCB_ATOM_NONE);
    if (activeWindow == XCB_ATOM_NONE)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = m_id;
    event.type = activeWindow;
    event.data.data32[0] = kSourceUserAction;
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = XCB_WINDOW_NONE;
    const xcb_void_cookie_t sent = xcb_send_event_checked(
        connection, false, X11Connection::rootWindow(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char *>(&event));
    // The check waits for the server's answer, so the request has left
    // before the caller goes on.
    const Reply<xcb_generic_error_t> error(xcb_request_check(connection, sent));
    return !error;
}
