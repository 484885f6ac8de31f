#pragma once

// Synthetic key presses sent to the focused window through the X server's
// XTEST extension, on Qt's own connection to the X server. Main thread only.
class KeySynth
{
public:
    // True when synthetic key presses reach other applications: an X11
    // session (not Wayland, where XWayland only reaches X clients) in which
    // Qt runs on an X server that offers XTEST. The server is asked about
    // XTEST once per run.
    static bool isTrusted();

    // Presses and releases Ctrl+V, which pastes the clipboard in the window
    // that has the keyboard. False when Qt does not run on an X server, the
    // server lacks XTEST or has no key for Control or V.
    static bool sendPaste();
};
