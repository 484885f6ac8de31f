#pragma once

#include <QObject>

#include <functional>

// Sees every key press made in Tarnel's own windows before the window gets
// it, and may keep it from the window. Main thread only; the monitor stops
// when the object goes.
class LocalKeyMonitor : public QObject
{
    Q_OBJECT
public:
    // Gets the pressed key's portable code (PortableKeys.h), -1 for a key
    // without one; returns true to swallow the press.
    using Handler = std::function<bool(int keyCode)>;

    explicit LocalKeyMonitor(Handler handler, QObject *parent = nullptr);
    ~LocalKeyMonitor() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Handler m_handler;
};
