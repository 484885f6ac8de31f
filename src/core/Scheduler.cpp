#include "core/Scheduler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>

namespace {

// One single-shot timer per piece of work, owned by the work's context so
// that it goes away with it.
class TimerScheduler final : public Scheduler
{
public:
    Handle schedule(QObject *context, std::chrono::milliseconds delay, std::function<void()> work) override
    {
        const Handle handle = m_next++;
        auto *timer = new QTimer(context);
        timer->setSingleShot(true);
        m_timers.insert(handle, timer);
        QObject::connect(timer, &QObject::destroyed, timer, [this, handle] { m_timers.remove(handle); });
        QObject::connect(timer, &QTimer::timeout, timer, [this, handle, timer, work = std::move(work)] {
            // Done before the work runs: the work may cancel its own handle.
            m_timers.remove(handle);
            timer->deleteLater();
            work();
        });
        timer->start(delay);
        return handle;
    }

    void cancel(Handle handle) override
    {
        if (QPointer<QTimer> timer = m_timers.take(handle))
            delete timer.data();
    }

    std::chrono::milliseconds now() const override
    {
        return std::chrono::milliseconds(m_clock.elapsed());
    }

private:
    struct StartedClock : QElapsedTimer
    {
        StartedClock() { start(); }
    };

    StartedClock m_clock; // monotonic
    Handle m_next = 1;
    QHash<Handle, QPointer<QTimer>> m_timers;
};

} // namespace

std::unique_ptr<Scheduler> Scheduler::makeTimers()
{
    return std::make_unique<TimerScheduler>();
}
