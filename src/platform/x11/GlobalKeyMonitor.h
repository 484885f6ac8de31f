#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>

// Observes the key presses made in other applications' windows, without
// taking them: X Input 2 raw key events selected on the root window of Qt's
// own X connection. Presses made while one of Tarnel's windows has the
// keyboard are left to LocalKeyMonitor. Main thread only. Does nothing when
// Qt does not run on X11.
//
// Watching every key typed anywhere is only justified while a feature needs
// it, so a monitor selects the events between start() and stop() and not a
// moment longer; before start() the X server does not send Tarnel a single
// key press of another application.
class GlobalKeyMonitor : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // Gets the pressed key's portable code (PortableKeys.h), -1 for a key
    // without one.
    using Handler = std::function<void(int keyCode)>;

    // Watches nothing until start().
    explicit GlobalKeyMonitor(Handler handler, QObject *parent = nullptr);
    // Stops.
    ~GlobalKeyMonitor() override;

    // Selects the raw key presses; false when the X server's raw key events
    // cannot be selected. Starting a running monitor does nothing.
    bool start();
    // Lets the selection go, unless another running monitor still needs it.
    // Safe when not running.
    void stop();

    // True between a successful start() and stop().
    bool isActive() const { return m_active; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    Handler m_handler;
    int m_inputOpcode = 0;
    bool m_active = false;
};
