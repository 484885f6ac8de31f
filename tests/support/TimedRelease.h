#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Frees what a test holds up on purpose (a worker blocked on a file, a
// clock that does not return): once, when the test says so, or else on a
// thread of its own when `bound` has passed. A wait that should have given
// up long before then still ends, and the test fails on its own check
// instead of hanging until the suite's time-out.
class TimedRelease
{
public:
    TimedRelease(std::chrono::milliseconds bound, std::function<void()> release)
        : m_release(std::move(release))
        , m_watch([this, bound] {
            std::unique_lock<std::mutex> locked(m_lock);
            if (!m_ended.wait_for(locked, bound, [this] { return m_done; }))
                runLocked();
        })
    {
    }

    ~TimedRelease()
    {
        now();
        m_watch.join();
    }

    TimedRelease(const TimedRelease &) = delete;
    TimedRelease &operator=(const TimedRelease &) = delete;

    // Frees it now, unless that was done already.
    void now()
    {
        {
            std::lock_guard<std::mutex> locked(m_lock);
            runLocked();
        }
        m_ended.notify_all();
    }

private:
    void runLocked()
    {
        if (m_done)
            return;
        m_done = true;
        m_release();
    }

    std::function<void()> m_release;
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_watch; // last: it starts once the rest is made
};
