#pragma once

#include "core/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>

class CompositorWatch;
class QQmlEngine;
#include <QQuickWindow>

// A click-through panel near the bottom of the main screen, made from one of
// this area's QML windows on first use and kept: the level panel and the
// paste hint. Its place is worked out once, when it is made. Hiding fades the
// view out first and takes the panel off the screen a moment later; showing
// again within that moment keeps it on screen. Main thread only.
class OverlayPanel : public QObject
{
    Q_OBJECT
public:
    struct Layout
    {
        QString qmlFile;  // a window file of qrc:/Tarnel/Dictation/qml/
        QSize size;       // the panel, in logical pixels
        int bottomOffset; // between the panel and the bottom of the screen's free area
    };

    // Without an engine the panel makes one of its own when it first builds.
    OverlayPanel(Layout layout, QVariantMap properties, QQmlEngine *engine, Scheduler &scheduler,
                 CompositorWatch &compositor, QObject *parent = nullptr);
    ~OverlayPanel() override;

    // Builds the window once; nothing while there is no main screen.
    void makeWindowIfNeeded();
    // Brings the panel (when built) to the front without taking the focus,
    // cancelling an order-out still pending.
    void orderFront();
    // Takes the panel off the screen after `delay`.
    void orderOutAfter(std::chrono::milliseconds delay);
    bool isOrderOutPending() const { return m_orderOut != 0; }

    QQuickWindow *window() const { return m_window; }

    // Centred horizontally in `area`, `bottomOffset` above its bottom edge.
    static QRect geometry(const QRect &area, QSize size, int bottomOffset);

private:
    void cancelOrderOut();

    Layout m_layout;
    QVariantMap m_properties;
    QPointer<QQmlEngine> m_engine;
    std::unique_ptr<QQmlEngine> m_ownEngine;
    Scheduler &m_scheduler;
    CompositorWatch &m_compositor;
    QPointer<QQuickWindow> m_window;
    Scheduler::Handle m_orderOut = 0;
};
