#pragma once

#include <QObject>

// The in-process notifications that loosely coupled parts of the app post
// and observe: the status menu and the appearance page announce changes of
// the floating button's settings, and the floating button follows them.
// Post by emitting the signal on the hub the application context owns;
// observe by connecting to it. The hub lives on the main thread; emit from
// there, or through postFromAnyThread().
class AppNotifications : public QObject
{
    Q_OBJECT
public:
    // Made on the main thread.
    AppNotifications() = default;

    // Emits on the hub's thread, later, whatever thread calls it.
    template<typename Emit>
    void postFromAnyThread(Emit emitSignal)
    {
        QMetaObject::invokeMethod(this, [this, emitSignal] { emitSignal(*this); }, Qt::QueuedConnection);
    }

signals:
    // "fab_hidden" was just written.
    void fabVisibilityChanged();
    // "fab_size" was just written.
    void fabSizeChanged();
    // The memories database could not be read and was kept as `keptAs`; a
    // new, empty one took its place.
    void memoriesSetAside(const QString &keptAs);
    // The skills file could not be read and was kept as `keptAs`; the
    // skills start from an empty list.
    void skillsSetAside(const QString &keptAs);
};
