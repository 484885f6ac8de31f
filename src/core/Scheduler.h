#pragma once

#include <QObject>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

// Runs a piece of work once, a while from now, on the thread of a context
// object, unless it is cancelled first or the context is gone by then. The
// floating panels schedule their delayed hides through one; tests hand them a
// scheduler they advance by hand instead of waiting for the real delays.
class Scheduler
{
public:
    using Handle = quint64; // 0 never names scheduled work

    virtual ~Scheduler() = default;

    virtual Handle schedule(QObject *context, std::chrono::milliseconds delay,
                            std::function<void()> work) = 0;
    // Cancelling work that has run, was cancelled or never existed does nothing.
    virtual void cancel(Handle handle) = 0;
    // The time on this scheduler's clock, from an origin of its own: what
    // work that repeats measures the time gone by against.
    virtual std::chrono::milliseconds now() const = 0;

    // Real timers. Main thread only.
    static std::unique_ptr<Scheduler> makeTimers();
};
