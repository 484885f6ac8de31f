#include "platform/x11/HotKeys.h"

#include "platform/x11/PortableKeys.h"
#include "platform/x11/X11Connection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <memory>

namespace {

constexpr quint8 kBadAccess = 10;

} // namespace

HotKeys::HotKeys(QObject *parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

HotKeys::~HotKeys()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
    if (xcb_connection_t *connection = X11Connection::connection()) {
        for (const Grab &grab : std::as_const(m_grabs)) {
            for (quint16 variant : grab.variants)
                xcb_ungrab_key(connection, grab.keycode, X11Connection::rootWindow(), grab.modifiers | variant);
        }
    }
    if (xcb_connection_t *connection = X11Connection::connection())
        xcb_flush(connection);
}

bool HotKeys::isAvailable()
{
    return X11Connection::connection() != nullptr;
}

std::optional<int> HotKeys::keyCodeForX11Keycode(quint32 keycode)
{
    Display *display = X11Connection::display();
    if (!display || keycode < 8 || keycode > 255)
        return std::nullopt;
    // Levels 0 and 1 of the first group: "1" and "!" on a US map, "&" and
    // "1" on a French one. A symbol counts only when setShortcut() would
    // find this very key for it again.
    for (int level = 0; level < 2; ++level) {
        const KeySym symbol = XkbKeycodeToKeysym(display, KeyCode(keycode), 0, level);
        const std::optional<int> code = PortableKeys::keyCodeForKeysym(quint32(symbol));
        if (!code)
            continue;
        const auto back = PortableKeys::keysym(*code);
        if (back && XKeysymToKeycode(display, *back) == keycode)
            return code;
    }
    return std::nullopt;
}

HotKeys::Registration HotKeys::setShortcut(const QString &name, Shortcut shortcut)
{
    removeShortcut(name);
    Display *display = X11Connection::display();
    xcb_connection_t *connection = X11Connection::connection();
    if (!display || !connection)
        return Registration::Unavailable;

    const auto keysym = PortableKeys::keysym(shortcut.keyCode);
    const KeyCode keycode = keysym ? XKeysymToKeycode(display, *keysym) : 0;
    if (keycode == 0)
        return Registration::UnknownKey;

    // The map decides which bits Alt, Super and Num Lock set.
    const X11Connection::ModifierMasks masks = X11Connection::modifierMasks(display);
    quint16 modifiers = 0;
    if (shortcut.modifiers & PortableKeys::kShift)
        modifiers |= ShiftMask;
    if (shortcut.modifiers & PortableKeys::kControl)
        modifiers |= ControlMask;
    if (shortcut.modifiers & PortableKeys::kOption) {
        if (!masks.alt)
            return Registration::UnknownKey;
        modifiers |= masks.alt;
    }
    if (shortcut.modifiers & PortableKeys::kCommand) {
        if (!masks.super)
            return Registration::UnknownKey;
        modifiers |= masks.super;
    }
    m_relevantModifiers = ShiftMask | ControlMask | masks.alt | masks.super;

    // A press with Caps Lock or Num Lock on carries their bits too, and a
    // grab matches its modifiers exactly: grab each combination.
    QList<quint16> lockVariants{0, LockMask};
    if (masks.numLock)
        lockVariants << masks.numLock << quint16(LockMask | masks.numLock);

    const xcb_window_t root = X11Connection::rootWindow();
    QList<std::pair<quint16, xcb_void_cookie_t>> requests;
    for (quint16 variant : lockVariants) {
        requests.append({variant, xcb_grab_key_checked(connection, 0, root, modifiers | variant, keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
    }

    Grab grab;
    grab.keycode = keycode;
    grab.modifiers = modifiers;
    bool taken = false;
    for (const auto &[variant, cookie] : requests) {
        std::unique_ptr<xcb_generic_error_t, decltype(&free)> error(xcb_request_check(connection, cookie), &free);
        if (!error)
            grab.variants.append(variant);
        else if (error->error_code == kBadAccess)
            taken = true;
    }
    if (!grab.variants.isEmpty())
        m_grabs.insert(name, grab);
    if (taken)
        return Registration::Taken;
    return grab.variants.isEmpty() ? Registration::Unavailable : Registration::Registered;
}

void HotKeys::removeShortcut(const QString &name)
{
    const auto it = m_grabs.constFind(name);
    if (it == m_grabs.cend())
        return;
    const Grab grab = *it;
    m_grabs.erase(it);
    ungrab(grab);
    if (xcb_connection_t *connection = X11Connection::connection())
        xcb_flush(connection);
}

void HotKeys::ungrab(const Grab &grab)
{
    xcb_connection_t *connection = X11Connection::connection();
    if (!connection)
        return;
    // Another name may hold the same chord: its grab is the same one.
    for (const Grab &other : std::as_const(m_grabs)) {
        if (other.keycode == grab.keycode && other.modifiers == grab.modifiers)
            return;
    }
    for (quint16 variant : grab.variants)
        xcb_ungrab_key(connection, grab.keycode, X11Connection::rootWindow(), grab.modifiers | variant);
}

void HotKeys::onKeyDown(const QString &name, std::function<void()> handler)
{
    m_handlers.insert(name, std::move(handler));
}

bool HotKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || m_grabs.isEmpty())
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release events share one layout.
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    if (key->event != X11Connection::rootWindow())
        return false;

    bool matched = false;
    QStringList pressed;
    for (auto it = m_grabs.begin(); it != m_grabs.end(); ++it) {
        Grab &grab = it.value();
        if (grab.keycode != key->detail)
            continue;
        if (type == XCB_KEY_RELEASE) {
            // Fingers often let go of the modifiers first, and the release of
            // the key then carries fewer of them, or none: whatever they are,
            // the key is up and the next press is a new one.
            matched = matched || grab.down;
            grab.down = false;
            grab.lastReleaseTime = key->time;
            continue;
        }
        if ((key->state & m_relevantModifiers) != grab.modifiers)
            continue;
        matched = true;
        // Key repeat sends presses while the keys stay down, or release and
        // press pairs with one time stamp.
        const bool repeat = grab.down || (grab.lastReleaseTime != 0 && grab.lastReleaseTime == key->time);
        grab.down = true;
        if (!repeat)
            pressed << it.key();
    }
    // A handler may change the grabs: run them after the loop, and only while
    // this object still exists.
    const QPointer<HotKeys> self(this);
    for (const QString &name : std::as_const(pressed)) {
        if (!self)
            break;
        if (const auto handler = m_handlers.value(name))
            handler();
        if (self)
            emit keyDown(name);
    }
    return matched;
}
