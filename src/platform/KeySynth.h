#pragma once

// Synthetic key presses sent to the focused window through the X server's
// XTEST extension.
class KeySynth
{
public:
    // True when synthetic key presses reach other applications: an X11
    // session (not Wayland, where XWayland only reaches X clients) whose
    // display offers XTEST. Opens a short-lived connection to $DISPLAY.
    static bool isTrusted();

    // Presses and releases Ctrl+V, which pastes the clipboard in the window
    // that has the keyboard. False when $DISPLAY cannot be opened, lacks
    // XTEST or has no key for Control or V.
    static bool sendPaste();
};
