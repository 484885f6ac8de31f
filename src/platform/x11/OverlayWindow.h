#pragma once

#include <QRect>

#include <optional>

class CompositorWatch;
class QWindow;

// The small windows that float over everything else — the floating button,
// the level panel, the paste hint: frameless, above the other windows, on
// every workspace, and never taking the keyboard focus from the window the
// user is typing in. Click-through ones let every click reach the window
// underneath. Works on any QWindow (Qt Quick windows included); the
// workspace hints apply on X11 and are skipped elsewhere.
class OverlayWindow
{
public:
    enum class Input {
        Accepted,     // takes clicks and hovering, never the keyboard focus
        PassesThrough // clicks reach the window below
    };

    // Sets the window's flags. Call once, before the window is first shown.
    // A Qt Quick window with a translucent colour keeps it only while a
    // compositor runs; without one it takes the opaque window colour of the
    // palette, since X shows transparent pixels as black then, as
    // `compositor` (which outlives the window's use of it) tells.
    static void configure(QWindow *window, Input input, CompositorWatch &compositor);

    // Shows the window above the others without activating it. Nothing
    // without a window.
    static void orderFront(QWindow *window);
    static void orderOut(QWindow *window);

    // The main screen's area not covered by panels and docks, in screen
    // coordinates; none when there is no screen.
    static std::optional<QRect> mainScreenArea();

    // The workspace value of a window shown on every workspace.
    static constexpr unsigned long kAllWorkspaces = 0xFFFFFFFFUL;

private:
    static void joinAllWorkspaces(QWindow *window);
    static void followCompositor(QWindow *window, CompositorWatch &compositor);
};
