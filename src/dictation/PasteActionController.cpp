#include "PasteActionController.h"

#include "AccessibilityPermission.h"
#include "ImageCache.h"
#include "KeySynth.h"
#include "Launcher.h"
#include "Localization.h"
#include "OverlayWindow.h"
#include "PasteActionState.h"
#include "PasteActionWindow.h"

#include <QMetaObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <algorithm>

PasteActionController::PasteActionController(QQmlEngine *engine, Scheduler *scheduler, Launcher *launcher,
                                             PasteSender sendPaste, QObject *parent)
    : QObject(parent)
    , m_state(new PasteActionState(this))
    , m_scheduler(scheduler ? *scheduler : Scheduler::system())
    , m_launcher(launcher ? *launcher : Launcher::system())
    , m_sendPaste(sendPaste ? std::move(sendPaste) : PasteSender(&KeySynth::sendPaste))
    , m_engine(engine)
{
}

PasteActionController::~PasteActionController()
{
    cancel(m_autoDismissWorkItem);
    cancel(m_countdownTimer);
    cancel(m_orderOut);
    // The window before the engine that made it.
    delete m_window.data();
}

void PasteActionController::show(const QString &profile)
{
    QMetaObject::invokeMethod(this, [this, profile] { doShow(profile); }, Qt::QueuedConnection);
}

void PasteActionController::dismiss()
{
    QMetaObject::invokeMethod(this, &PasteActionController::doDismiss, Qt::QueuedConnection);
}

QQuickWindow *PasteActionController::window() const
{
    return m_window;
}

void PasteActionController::doShow(const QString &profile)
{
    cancel(m_autoDismissWorkItem);
    stopCountdown();

    m_state->setProfile(profile);
    m_state->setTargets(pasteTargetsForProfile(profile));
    m_state->setCharacterImage(ImageCache::shared().image(kCharacterImage));
    m_state->setCountdownProgress(1.0);
    m_state->setVisible(true);

    // Tells the user early when the paste will not happen by itself; the
    // panel opens all the same, the text is on the clipboard.
    requestAccessibilityPermission();

    makeWindow();
    if (m_window)
        m_window->setProperty("message", L(QStringLiteral("paste_hint_copied")));
    // A show right after a dismissal keeps the panel: the order-out still
    // pending from that dismissal would take the new one off the screen.
    cancel(m_orderOut);
    OverlayWindow::orderFront(m_window);

    m_countdownStart = m_scheduler.now();
    m_countdownTimer = m_scheduler.schedule(this, kCountdownInterval, [this] { countdownTick(); });
    m_autoDismissWorkItem = m_scheduler.schedule(this, kCountdownDuration, [this] {
        m_autoDismissWorkItem = 0;
        dismiss();
    });
}

void PasteActionController::countdownTick()
{
    m_countdownTimer = 0;
    const auto elapsed = m_scheduler.now() - m_countdownStart;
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
    cancel(m_autoDismissWorkItem);
    stopCountdown();
    m_state->setVisible(false);
    cancel(m_orderOut);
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
    QQuickWindow *window = PasteActionWindow::create(*m_engine, QStringLiteral("PasteActionPanel.qml"), kPanelSize,
                                                     {{QStringLiteral("pasteState"), QVariant::fromValue(m_state)}});
    if (!window)
        return;
    connect(window, SIGNAL(targetChosen(QString)), this, SLOT(onTargetChosen(QString)));
    m_window = window;
}

void PasteActionController::onTargetChosen(const QString &targetId)
{
    const QList<PasteTarget> targets = m_state->targets();
    const auto chosen = std::find_if(targets.begin(), targets.end(),
                                     [&targetId](const PasteTarget &target) { return target.id == targetId; });
    if (chosen != targets.end())
        handleTarget(*chosen);
}

void PasteActionController::handleTarget(const PasteTarget &target)
{
    dismiss();
    switch (target.action.kind) {
    case PasteTargetAction::Kind::App:
        openApp(target.action.value);
        break;
    case PasteTargetAction::Kind::Url: {
        const QUrl url(target.action.value, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative())
            return;
        // Whether the page opens is not known; the paste is tried all the same.
        m_launcher.openUrl(url);
        performDelayedPaste();
        break;
    }
    case PasteTargetAction::Kind::CopyOnly:
        break;
    }
}

void PasteActionController::openApp(const QString &appKind)
{
    if (!m_launcher.openApplication(PasteTarget::desktopIdsForApp(appKind)))
        return;
    performDelayedPaste();
}

void PasteActionController::performDelayedPaste()
{
    if (!KeySynth::isTrusted()) {
        requestAccessibilityPermission();
        return;
    }
    m_scheduler.schedule(this, kPasteDelay, [this] { m_sendPaste(); });
}

void PasteActionController::cancel(Scheduler::Handle &handle)
{
    if (handle) {
        m_scheduler.cancel(handle);
        handle = 0;
    }
}
