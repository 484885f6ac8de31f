#pragma once

#include <QString>

#include <functional>

// Tells the user, once in its life (a run), when Tarnel may not send
// synthetic key presses: that automatic paste needs an X11 session and that
// the text stays on the clipboard. Main thread only.
class AccessibilityPrompt
{
public:
    // Shows the user a message with a title and a body; the app shell wires
    // it to a desktop notification.
    using Presenter = std::function<void(const QString &title, const QString &body)>;

    explicit AccessibilityPrompt(Presenter presenter);

    // True when Tarnel may send synthetic key presses (the automatic paste)
    // right now; when it may not, tells the user the first time.
    bool request();

private:
    Presenter m_presenter;
    // The session does not change while Tarnel runs: telling it once is
    // enough, every chooser and paste after that would only repeat it.
    bool m_told = false;
};
