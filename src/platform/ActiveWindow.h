#pragma once

#include <QtGlobal>

#include <optional>

// The window the user is working in, as the window manager announces it
// (EWMH _NET_ACTIVE_WINDOW on the root window), and the way back to it.
// Each call opens a short-lived connection to $DISPLAY, so it works whatever
// Qt itself runs on.
class ActiveWindow
{
public:
    explicit ActiveWindow(quint32 id)
        : m_id(id)
    {
    }

    // The active window now; none without an X display, without a window
    // manager that announces it, or when no window is active.
    static std::optional<ActiveWindow> current();

    quint32 id() const { return m_id; }

    // Asks the window manager to raise this window and give it the keyboard
    // (a _NET_ACTIVE_WINDOW request, sent as the user's own choice). False
    // when the request could not be sent.
    bool activate() const;

    bool operator==(const ActiveWindow &) const = default;

private:
    quint32 m_id;
};
