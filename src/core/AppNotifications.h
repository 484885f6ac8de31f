#pragma once

#include <QObject>

// The in-process notifications that loosely coupled parts of the app post
// and observe: the status menu and the appearance page announce changes of
// the floating button's settings, and the floating button follows them.
// Post by emitting the signal on the shared hub; observe by connecting to it.
// Main thread only.
class AppNotifications : public QObject
{
    Q_OBJECT
public:
    static AppNotifications &shared();

signals:
    // "fab_hidden" was just written.
    void fabVisibilityChanged();
    // "fab_size" was just written.
    void fabSizeChanged();

private:
    AppNotifications() = default;
};
