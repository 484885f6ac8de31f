/*
 * Builds a click-through QML panel the first time it is needed, places it near the bottom of the
 * main screen once, and shows or hides it through OverlayWindow. Hiding waits on the shared
 * Scheduler, and m_orderOut holds that wait's handle until it fires or is cancelled. Because
 * orderFront cancels the wait first, showing the panel again during the fade keeps it on screen.
 */
#include "dictation/OverlayPanel.h"

#include "dictation/OverlayView.h"
#include "platform/x11/OverlayWindow.h"

#include <QQmlEngine>
#include <QQuickWindow>

OverlayPanel::OverlayPanel(Layout layout, QVariantMap properties, QQmlEngine *engine, Scheduler &scheduler,
                           CompositorWatch &compositor, QObject *parent)
    : QObject(parent)
    , m_layout(std::move(layout))
    , m_properties(std::move(properties))
    , m_engine(engine)
    , m_scheduler(scheduler)
    , m_compositor(compositor)
{
}

OverlayPanel::~OverlayPanel()
{
    // Drops any pending order-out, so its callback, which uses this panel, is not left scheduled.
    cancelOrderOut();
    // The window before the engine that made it.
    delete m_window.data();
}

void OverlayPanel::makeWindowIfNeeded()
{
    if (m_window)
        return;
    const std::optional<QRect> area = OverlayWindow::mainScreenArea();
    // With no main screen, m_window stays null and a later call tries again.
    if (!area)
        return;
    if (!m_engine) {
        // The owned engine lives in m_ownEngine, and m_engine only points at it.
        m_ownEngine = std::make_unique<QQmlEngine>();
        m_engine = m_ownEngine.get();
    }
    QQuickWindow *window = OverlayView::createWindow(*m_engine, m_layout.qmlFile, m_properties);
    if (!window)
        return;
    OverlayWindow::configure(window, OverlayWindow::Input::PassesThrough, m_compositor);
    // Example: an area of (0,0,1920,1050), a size of 200x60 and an offset of 40 give a panel at
    // (860,950).
    window->setGeometry(geometry(*area, m_layout.size, m_layout.bottomOffset));
    m_window = window;
}

void OverlayPanel::orderFront()
{
    cancelOrderOut();
    OverlayWindow::orderFront(m_window);
}

void OverlayPanel::orderOutAfter(std::chrono::milliseconds delay)
{
    // Only one order-out is ever pending, so a second call restarts the delay.
    cancelOrderOut();
    m_orderOut = m_scheduler.schedule(this, delay, [this] {
        // The handle is zeroed first, so isOrderOutPending is false once the order-out has run.
        m_orderOut = 0;
        OverlayWindow::orderOut(m_window);
    });
}

void OverlayPanel::cancelOrderOut()
{
    if (m_orderOut) {
        m_scheduler.cancel(m_orderOut);
        m_orderOut = 0;
    }
}

QRect OverlayPanel::geometry(const QRect &area, QSize size, int bottomOffset)
{
    const int left = area.x() + area.width() / 2 - size.width() / 2;
    const int top = area.y() + area.height() - bottomOffset - size.height();
    return QRect(QPoint(left, top), size);
}
