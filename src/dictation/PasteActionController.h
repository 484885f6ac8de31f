#pragma once

#include "PasteTarget.h"
#include "Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class Launcher;
class PasteActionState;
class QQmlEngine;
class QQuickWindow;

// The paste-target chooser: after a dictation whose text is on the
// clipboard, a panel in the middle of the screen offers a few places to put
// it (applications, web pages, "Copy only") for ten seconds, a thin bar
// showing the time left. Choosing an application or a page opens it and, a
// second later, presses Ctrl+V so the text lands there.
//
// show() and dismiss() may be called from any thread: they are carried out
// on a later turn of the main thread's event loop, in call order, and not at
// all once the controller is gone. The rest runs on the main thread.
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
    // Between opening the target and pressing Ctrl+V, so the target is up
    // to take it (not counted from when a page has loaded).
    static constexpr std::chrono::milliseconds kPasteDelay{1000};
    // The picture at the top of the panel, from the floating button's.
    static inline const QString kCharacterImage = QStringLiteral("dictee_working");

    // Presses the paste keys in the focused window; false when it cannot.
    using PasteSender = std::function<bool()>;

    // The panel is made from `engine` (its own one when null) on the first
    // show. Delays run on `scheduler` (real timers when null), targets open
    // through `launcher` (the desktop's when null), and `sendPaste` presses
    // the keys (synthetic Ctrl+V when empty).
    explicit PasteActionController(QQmlEngine *engine = nullptr, Scheduler *scheduler = nullptr,
                                   Launcher *launcher = nullptr, PasteSender sendPaste = {},
                                   QObject *parent = nullptr);
    ~PasteActionController() override;

    // Opens the chooser with the targets of `profile`, the countdown full.
    virtual void show(const QString &profile);
    // Fades the chooser out and takes it off the screen a moment later.
    virtual void dismiss();
    // Starts the installed application of `appKind` (PasteTarget::desktopIdsForApp),
    // then pastes in it. Nothing when none is installed or it cannot start.
    virtual void openApp(const QString &appKind);
    // Builds the panel the first time there is a main screen; later calls
    // keep it, at the place of that first time.
    virtual void makeWindow();

    // What choosing a row does: closes the chooser and opens the target.
    void handleTarget(const PasteTarget &target);
    // Presses Ctrl+V a moment from now, when synthetic keys can reach the
    // other applications; otherwise tells the user why not. The text stays
    // on the clipboard either way.
    void performDelayedPaste();

    PasteActionState *state() const { return m_state; }
    // Null until the first show on a machine with a screen.
    QQuickWindow *window() const;
    bool isCountdownRunning() const { return m_countdownTimer != 0; }
    bool isAutoDismissPending() const { return m_autoDismissWorkItem != 0; }
    bool isOrderOutPending() const { return m_orderOut != 0; }

private slots:
    void onTargetChosen(const QString &targetId);

private:
    void doShow(const QString &profile);
    void doDismiss();
    void countdownTick();
    void stopCountdown();
    void cancel(Scheduler::Handle &handle);

    PasteActionState *m_state;
    Scheduler &m_scheduler;
    Launcher &m_launcher;
    PasteSender m_sendPaste;
    QPointer<QQmlEngine> m_engine;
    std::unique_ptr<QQmlEngine> m_ownEngine;
    QPointer<QQuickWindow> m_window;

    Scheduler::Handle m_autoDismissWorkItem = 0;
    Scheduler::Handle m_countdownTimer = 0;
    std::chrono::milliseconds m_countdownStart{0};
    Scheduler::Handle m_orderOut = 0;
};
