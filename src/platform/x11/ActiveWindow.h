#pragma once

#include <QStringList>
#include <QtGlobal>

#include <optional>

// The window the user is working in, as the window manager announces it
// (EWMH _NET_ACTIVE_WINDOW on the root window), and the way back to it.
// Speaks through Qt's own X connection: nothing is opened per call, and
// without Qt on X11 (offscreen, Wayland) there is no active window to tell.
// Main thread only.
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

    // The process that owns the window, as its client announces it
    // (_NET_WM_PID); 0 when it does not say or the window is gone.
    qint64 processId() const;
    // The two names of its WM_CLASS, instance then class; empty when it has
    // none or the window is gone.
    QStringList windowClass() const;

    // Asks the window manager to raise this window and give it the keyboard
    // (a _NET_ACTIVE_WINDOW request, sent as the user's own choice). False
    // when the request could not be sent. The window manager may refuse it,
    // and a closed window cannot come back: ask current() afterwards.
    bool activate() const;

    bool operator==(const ActiveWindow &) const = default;

private:
    quint32 m_id;
};
