#include "dictation/ProcessingOverlayController.h"

#include "core/Localization.h"
#include "core/MainThread.h"
#include "dictation/OverlayPanel.h"
#include "dictation/PasteHintState.h"

#include <QQuickWindow>

ProcessingOverlayController::ProcessingOverlayController(Scheduler &scheduler, CompositorWatch &compositor,
                                                         PasteHintState *state, QQmlEngine *engine, QObject *parent)
    : QObject(parent)
    , m_state(state ? state : new PasteHintState(this))
    , m_scheduler(scheduler)
{
    m_panel = new OverlayPanel({QStringLiteral("ProcessingOverlayWindow.qml"), kPanelSize, kBottomOffset},
                               {{QStringLiteral("hintState"), QVariant::fromValue(m_state)},
                                {QStringLiteral("pasteKeys"), kPasteKeys}},
                               engine, m_scheduler, compositor, this);
}

ProcessingOverlayController::~ProcessingOverlayController()
{
    cancelAutoHide();
}

void ProcessingOverlayController::showPasteHint()
{
    TARNEL_ASSERT_MAIN_THREAD();
    doShow();
}

void ProcessingOverlayController::hide()
{
    TARNEL_ASSERT_MAIN_THREAD();
    doHide();
}

QQuickWindow *ProcessingOverlayController::pasteHintWindow() const
{
    return m_panel->window();
}

bool ProcessingOverlayController::isOrderOutPending() const
{
    return m_panel->isOrderOutPending();
}

void ProcessingOverlayController::makeWindowIfNeeded()
{
    m_panel->makeWindowIfNeeded();
}

void ProcessingOverlayController::doShow()
{
    cancelAutoHide();
    m_state->setVisible(true);
    makeWindowIfNeeded();
    if (QQuickWindow *window = m_panel->window())
        window->setProperty("message", L(QStringLiteral("paste_hint_copied")));
    m_panel->orderFront();
    // Every show starts the time again.
    m_pasteHintWorkItem = m_scheduler.schedule(this, kAutoHideDelay, [this] {
        m_pasteHintWorkItem = 0;
        doHide();
    });
}

void ProcessingOverlayController::doHide()
{
    cancelAutoHide();
    m_state->setVisible(false);
    m_panel->orderOutAfter(kOrderOutDelay);
}

void ProcessingOverlayController::cancelAutoHide()
{
    if (m_pasteHintWorkItem) {
        m_scheduler.cancel(m_pasteHintWorkItem);
        m_pasteHintWorkItem = 0;
    }
}
