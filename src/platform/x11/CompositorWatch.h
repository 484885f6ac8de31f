#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// Whether a compositing manager runs on the X screen, that is whether some
// client owns the screen's "_NET_WM_CM_S<n>" selection. Without one, the
// transparent parts of a window show as black, so translucent panels draw
// themselves opaque. The owner is read once and then followed through the
// X server's selection-owner notices: no polling, nothing to do while it
// stays the same. Always true off X11, where windows are composited
// (Wayland) or never seen (offscreen). Main thread only.
class CompositorWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit CompositorWatch(QObject *parent = nullptr);
    ~CompositorWatch() override;


    bool isActive() const { return m_active; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    void activeChanged(bool active);

private:
    void readOwner();

    unsigned long m_selection = 0;
    int m_eventBase = -1; // the XFixes events' first number; -1 without XFixes
    bool m_active = false;
};
