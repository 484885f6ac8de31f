#pragma once

#include "platform/desktop/Launcher.h"
#include "dictation/PasteTarget.h"
#include "core/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AccessibilityPrompt;
class PasteActionState;
class CompositorWatch;
class QQmlEngine;
class QQuickWindow;

// The paste-target chooser: after a dictation whose text is on the
// clipboard, a panel in the middle of the screen offers a few places to put
// it (applications, web pages, "Copy only") for ten seconds, a thin bar
// showing the time left. Choosing an application or a page opens it, waits
// until its window is in front, and a second later presses Ctrl+V so the
// text lands there. When the target does not come to the front, or leaves
// it before the keys, nothing is pressed: the text stays on the clipboard
// and pasteAbandoned() asks for the paste hint.
//
// Main thread only: show() and dismiss() take effect before they return.
class PasteActionController : public QObject
{
    Q_OBJECT
public:
    static constexpr QSize kPanelSize{320, 300};
    // The panel closes itself this long after the last show...
    static constexpr std::chrono::milliseconds kCountdownDuration{10000};
    // ...and its bar shrinks in steps this far apart.
    static constexpr std::chrono::milliseconds kCountdownInterval{50};
    // The fade-out lasts this long; the panel leaves the screen at its end.
    static constexpr std::chrono::milliseconds kOrderOutDelay{300};
    // How long a chosen target has to bring a window to the front (a cold
    // start of a large application takes seconds), and how often the front
    // window is looked at meanwhile.
    static constexpr std::chrono::milliseconds kTargetWait{10000};
    static constexpr std::chrono::milliseconds kFrontWindowPoll{100};
    // Between the target's window coming to the front and Ctrl+V, so its
    // text field is ready to take it.
    static constexpr std::chrono::milliseconds kPasteDelay{1000};
    // The picture at the top of the panel, from the floating button's.
    static inline const QString kCharacterImage = QStringLiteral("dictee_working");

    // Presses the paste keys in the focused window; false when it cannot.
    using PasteSender = std::function<bool()>;

    // The window in front and what it tells of its owner.
    struct FrontWindow
    {
        quint32 id = 0;
        qint64 processId = 0;   // 0 when the window does not say
        QStringList classes;    // its WM_CLASS names
    };
    // The window in front now; none when nothing is or it cannot be known.
    using FrontWindowProbe = std::function<std::optional<FrontWindow>()>;

    // The panel is made from `engine` (its own one when null) on the first
    // show and follows `compositor`. Delays run on `scheduler`, targets open
    // through `launcher`, `sendPaste` presses the
    // keys (synthetic Ctrl+V when empty), `frontWindow` tells which window
    // is in front (the window manager's active window when empty) and
    // `prompt`, which outlives the controller, tells the user when the keys
    // cannot reach other applications (nobody is told when null).
    PasteActionController(Scheduler &scheduler, Launcher &launcher, CompositorWatch &compositor,
                          QQmlEngine *engine = nullptr, PasteSender sendPaste = {}, FrontWindowProbe frontWindow = {},
                          AccessibilityPrompt *prompt = nullptr, QObject *parent = nullptr);
    ~PasteActionController() override;

    // Opens the chooser with the targets of `profile`, the countdown full.
    virtual void show(const QString &profile);
    // Fades the chooser out and takes it off the screen a moment later.
    virtual void dismiss();
    // Starts the installed application of `appKind` (PasteTarget::desktopIdsForApp),
    // then pastes in it once its window is in front. Nothing when none is
    // installed or it cannot start.
    virtual void openApp(const QString &appKind);
    // Builds the panel the first time there is a main screen; later calls
    // keep it, at the place of that first time.
    virtual void makeWindow();

    // What choosing a row does: closes the chooser and opens the target.
    // Only the first choice of a show counts: a second click (a double
    // click, a click during the fade) does nothing.
    void handleTarget(const PasteTarget &target);
    // Drops the paste still waiting for its target, if any (a new
    // dictation has begun).
    void cancelPendingPaste();
    bool isPastePending() const { return m_pendingPaste != 0; }

    // Whether `window` is one of `application`'s: its process, or a window
    // class the start named (launchers fork, and a running instance takes
    // over a second start).
    static bool belongsTo(const FrontWindow &window, const LaunchedApplication &application);

    PasteActionState *state() const { return m_state; }
    // Null until the first show on a machine with a screen.
    QQuickWindow *window() const;
    bool isCountdownRunning() const { return m_countdownTimer != 0; }
    bool isAutoDismissPending() const { return m_autoDismissWorkItem != 0; }
    bool isOrderOutPending() const { return m_orderOut != 0; }

signals:
    // A chosen target did not take the paste; the text is on the clipboard
    // for the user to paste by hand.
    void pasteAbandoned();

private slots:
    void onTargetChosen(const QString &targetId);

private:
    void doShow(const QString &profile);
    void doDismiss();
    void countdownTick();
    using WindowTest = std::function<bool(const FrontWindow &)>;
    // Presses Ctrl+V once a window that passes `isTarget` is in front and
    // has had a moment; abandons the paste when none comes in time.
    void pasteWhenInFront(WindowTest isTarget);
    void checkFrontWindow();
    void pasteIfStillInFront();
    bool targetInFront() const;
    void abandonPaste();
    void stopCountdown();
    void cancel(Scheduler::Handle &handle);

    PasteActionState *m_state;
    Scheduler &m_scheduler;
    Launcher &m_launcher;
    CompositorWatch &m_compositor;
    PasteSender m_sendPaste;
    AccessibilityPrompt *m_prompt;
    FrontWindowProbe m_frontWindow;
    QPointer<QQmlEngine> m_engine;
    std::unique_ptr<QQmlEngine> m_ownEngine;
    QPointer<QQuickWindow> m_window;

    Scheduler::Handle m_autoDismissWorkItem = 0;
    Scheduler::Handle m_countdownTimer = 0;
    std::chrono::milliseconds m_countdownStart{0};
    Scheduler::Handle m_orderOut = 0;
    // A row of this show was chosen already.
    bool m_choiceMade = false;

    // The paste waiting for its target: the next look at the front window,
    // or the keys themselves.
    Scheduler::Handle m_pendingPaste = 0;
    WindowTest m_isTarget;
    std::chrono::milliseconds m_waitStart{0};
};
