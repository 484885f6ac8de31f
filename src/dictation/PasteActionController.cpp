/*
 * Runs the paste-target chooser. show fills PasteActionState, builds the panel once, and schedules
 * a countdown tick every 50 ms and an auto-dismiss after 10 s. Choosing a row dismisses the panel
 * and opens an app or URL through the Launcher. The controller then polls the front window until a
 * WindowTest passes or kTargetWait runs out, and pastes kPasteDelay later only if the target is
 * still in front. Each scheduled item has one Handle field, which is zeroed when the item fires or
 * is cancelled.
 */
#include "dictation/PasteActionController.h"

#include "core/AccessibilityPermission.h"
#include "platform/x11/ActiveWindow.h"
#include "dictation/ImageCache.h"
#include "platform/x11/KeySynth.h"
#include "platform/desktop/Launcher.h"
#include "core/Localization.h"
#include "core/MainThread.h"
#include "platform/x11/OverlayWindow.h"
#include "dictation/PasteActionState.h"
#include "dictation/PasteActionWindow.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <algorithm>

namespace {

// This is the default probe: the window manager's active window as a FrontWindow, or none when
// there is no active window.
std::optional<PasteActionController::FrontWindow> activeWindow()
{
    const std::optional<ActiveWindow> active = ActiveWindow::current();
    if (!active)
        return std::nullopt;
    return PasteActionController::FrontWindow{active->id(), active->processId(), active->windowClass()};
}

} // namespace

PasteActionController::PasteActionController(Scheduler &scheduler, Launcher &launcher, CompositorWatch &compositor,
                                             QQmlEngine *engine, PasteSender sendPaste, FrontWindowProbe frontWindow,
                                             AccessibilityPrompt *prompt, QObject *parent)
    : QObject(parent)
    , m_state(new PasteActionState(this))
    , m_scheduler(scheduler)
    , m_launcher(launcher)
    , m_compositor(compositor)
    , m_sendPaste(sendPaste ? std::move(sendPaste) : PasteSender(&KeySynth::sendPaste))
    , m_prompt(prompt)
    , m_frontWindow(frontWindow ? std::move(frontWindow) : FrontWindowProbe(&activeWindow))
    , m_engine(engine)
{
}

PasteActionController::~PasteActionController()
{
    // All four scheduled items capture this, so they are cancelled before the controller goes
    // away.
    cancel(m_autoDismissWorkItem);
    cancel(m_countdownTimer);
    cancel(m_orderOut);
    cancel(m_pendingPaste);
    // The window before the engine that made it.
    delete m_window.data();
}

void PasteActionController::show(const QString &profile)
{
    TARNEL_ASSERT_MAIN_THREAD();
    doShow(profile);
}

void PasteActionController::dismiss()
{
    TARNEL_ASSERT_MAIN_THREAD();
    doDismiss();
}

QQuickWindow *PasteActionController::window() const
{
    return m_window;
}

void PasteActionController::doShow(const QString &profile)
{
    // Showing the panel while it is open restarts it, so the old timers cannot close the new show
    // early.
    cancel(m_autoDismissWorkItem);
    stopCountdown();

    m_state->setProfile(profile);
    m_state->setTargets(pasteTargetsForProfile(profile));
    m_state->setCharacterImage(ImageCache(ImageCache::kApplicationFolder).image(kCharacterImage));
    m_state->setCountdownProgress(1.0);
    m_state->setVisible(true);
    // Reset here so that the first click of this show counts; doDismiss had set it to true.
    m_choiceMade = false;

    // Tells the user early when the paste will not happen by itself; the
    // panel opens all the same, the text is on the clipboard.
    if (m_prompt)
        m_prompt->request();

    makeWindow();
    // Without a main screen there is no window: the state changes, but nothing appears.
    if (m_window)
        m_window->setProperty("message", L(QStringLiteral("paste_hint_copied")));
    // A show right after a dismissal keeps the panel: the order-out still
    // pending from that dismissal would take the new one off the screen.
    cancel(m_orderOut);
    OverlayWindow::orderFront(m_window);

    // Ticks compute progress from the elapsed scheduler time, not by counting ticks, so a late
    // tick still shows the right amount.
    m_countdownStart = m_scheduler.now();
    m_countdownTimer = m_scheduler.schedule(this, kCountdownInterval, [this] { countdownTick(); });
    m_autoDismissWorkItem = m_scheduler.schedule(this, kCountdownDuration, [this] {
        m_autoDismissWorkItem = 0;
        // The bar ends empty, whichever of its last step and this comes first.
        m_state->setCountdownProgress(0.0);
        dismiss();
    });
}

void PasteActionController::countdownTick()
{
    // Cleared first, so isCountdownRunning is false unless another tick gets scheduled.
    m_countdownTimer = 0;
    const auto elapsed = m_scheduler.now() - m_countdownStart;
    // Example: 2500 ms elapsed out of 10000 gives 0.75. Past 10000 ms the value clamps to 0.0 and
    // no further tick is scheduled.
    const double progress = std::max(0.0, 1.0 - double(elapsed.count()) / double(kCountdownDuration.count()));
    m_state->setCountdownProgress(progress);
    if (progress > 0.0)
        m_countdownTimer = m_scheduler.schedule(this, kCountdownInterval, [this] { countdownTick(); });
}

void PasteActionController::stopCountdown()
{
    cancel(m_countdownTimer);
}

void PasteActionController::doDismiss()
{
    // The panel takes clicks while it fades; they choose nothing.
    m_choiceMade = true;
    cancel(m_autoDismissWorkItem);
    stopCountdown();
    m_state->setVisible(false);
    cancel(m_orderOut);
    // A second dismiss restarts the 300 ms delay instead of adding another one.
    m_orderOut = m_scheduler.schedule(this, kOrderOutDelay, [this] {
        m_orderOut = 0;
        OverlayWindow::orderOut(m_window);
    });
}

void PasteActionController::makeWindow()
{
    if (m_window)
        return;
    if (!m_engine) {
        m_ownEngine = std::make_unique<QQmlEngine>();
        m_engine = m_ownEngine.get();
    }
    // The state object reaches QML as the pasteState initial property.
    QQuickWindow *window = PasteActionWindow::create(*m_engine, m_compositor, QStringLiteral("PasteActionPanel.qml"),
                                                     kPanelSize, {{QStringLiteral("pasteState"), QVariant::fromValue(m_state)}});
    if (!window)
        return;
    // The signal is declared in QML, so this string-based connection is resolved only at run time.
    connect(window, SIGNAL(targetChosen(QString)), this, SLOT(onTargetChosen(QString)));
    m_window = window;
}

void PasteActionController::onTargetChosen(const QString &targetId)
{
    // Ids are looked up in the current targets, and an id that is not found does nothing.
    const QList<PasteTarget> targets = m_state->targets();
    const auto chosen = std::find_if(targets.begin(), targets.end(),
                                     [&targetId](const PasteTarget &target) { return target.id == targetId; });
    if (chosen != targets.end())
        handleTarget(*chosen);
}

void PasteActionController::handleTarget(const PasteTarget &target)
{
    // The second click of a double click chooses nothing.
    if (m_choiceMade)
        return;
    m_choiceMade = true;
    // Dismissed before acting, so the panel fades while the target opens.
    dismiss();
    switch (target.action.kind) {
    case PasteTargetAction::Kind::App:
        openApp(target.action.value);
        break;
    case PasteTargetAction::Kind::Url: {
        const QUrl url(target.action.value, QUrl::StrictMode);
        // An invalid or relative URL closes the panel without opening anything, pasting, or
        // emitting pasteAbandoned.
        if (!url.isValid() || url.isRelative())
            return;
        // The browser opens the page in a window of its own or brings one
        // forward; until another window than the user's is in front, the
        // keys would go back where the text came from.
        const std::optional<FrontWindow> before = m_frontWindow();
        m_launcher.openUrl(url);
        // When there was no front window before, any front window passes the test.
        pasteWhenInFront([before](const FrontWindow &front) { return !before || front.id != before->id; });
        break;
    }
    case PasteTargetAction::Kind::CopyOnly:
        break;
    }
}

void PasteActionController::openApp(const QString &appKind)
{
    const std::optional<LaunchedApplication> launched =
        m_launcher.openApplication(PasteTarget::desktopIdsForApp(appKind));
    // If nothing starts, there is no paste attempt and no signal.
    if (!launched)
        return;
    // The application is copied into the test, so the test outlives this call.
    pasteWhenInFront([application = *launched](const FrontWindow &front) { return belongsTo(front, application); });
}

bool PasteActionController::belongsTo(const FrontWindow &window, const LaunchedApplication &application)
{
    return application.ownsWindow(window.processId, window.classes);
}

void PasteActionController::pasteWhenInFront(WindowTest isTarget)
{
    // A new paste replaces any paste still waiting for its target.
    cancelPendingPaste();
    // Without trust there is no polling: the prompt is asked again and pasteAbandoned is emitted
    // at once.
    if (!KeySynth::isTrusted()) {
        if (m_prompt)
            m_prompt->request();
        emit pasteAbandoned();
        return;
    }
    m_isTarget = std::move(isTarget);
    m_waitStart = m_scheduler.now();
    // The first look happens now, not one poll interval later.
    checkFrontWindow();
}

void PasteActionController::checkFrontWindow()
{
    m_pendingPaste = 0;
    if (targetInFront()) {
        m_pendingPaste = m_scheduler.schedule(this, kPasteDelay, [this] { pasteIfStillInFront(); });
        return;
    }
    // With a 10000 ms wait and a 100 ms poll, this makes about 100 looks before giving up.
    if (m_scheduler.now() - m_waitStart >= kTargetWait) {
        abandonPaste();
        return;
    }
    m_pendingPaste = m_scheduler.schedule(this, kFrontWindowPoll, [this] { checkFrontWindow(); });
}

void PasteActionController::pasteIfStillInFront()
{
    m_pendingPaste = 0;
    // Checked again after kPasteDelay, since the user may have switched windows; the test is
    // dropped either way.
    const bool inFront = targetInFront();
    m_isTarget = {};
    // The keys are sent only while the target is in front, and a false result from the sender also
    // abandons the paste.
    if (!inFront || !m_sendPaste())
        emit pasteAbandoned();
}

bool PasteActionController::targetInFront() const
{
    const std::optional<FrontWindow> front = m_frontWindow();
    // False after cancelPendingPaste or abandonPaste, because m_isTarget is then empty.
    return front && m_isTarget && m_isTarget(*front);
}

void PasteActionController::abandonPaste()
{
    m_isTarget = {};
    emit pasteAbandoned();
}

void PasteActionController::cancelPendingPaste()
{
    cancel(m_pendingPaste);
    m_isTarget = {};
}

void PasteActionController::cancel(Scheduler::Handle &handle)
{
    // Zero means nothing is pending, so cancelling twice is harmless.
    if (handle) {
        m_scheduler.cancel(handle);
        handle = 0;
    }
}
