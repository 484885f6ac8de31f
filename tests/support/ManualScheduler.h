#pragma once

#include "core/Scheduler.h"

#include <QPointer>

#include <algorithm>
#include <vector>

// A scheduler whose clock moves only when the test says so: advance() runs,
// in time order, the work that falls due, including work scheduled while it
// runs. Work whose context is gone is dropped.
class ManualScheduler final : public Scheduler
{
public:
    Handle schedule(QObject *context, std::chrono::milliseconds delay, std::function<void()> work) override
    {
        const Handle handle = m_next++;
        m_items.push_back({handle, m_now + delay, context, std::move(work)});
        return handle;
    }

    void cancel(Handle handle) override
    {
        std::erase_if(m_items, [handle](const Item &item) { return item.handle == handle; });
    }

    void advance(std::chrono::milliseconds by)
    {
        const std::chrono::milliseconds target = m_now + by;
        for (;;) {
            auto due = std::min_element(m_items.begin(), m_items.end(), [](const Item &a, const Item &b) {
                return a.due != b.due ? a.due < b.due : a.handle < b.handle;
            });
            if (due == m_items.end() || due->due > target)
                break;
            Item item = std::move(*due);
            m_items.erase(due);
            m_now = item.due;
            if (item.context)
                item.work();
        }
        m_now = target;
    }

    std::chrono::milliseconds now() const override { return m_now; }

    int pendingCount() const { return int(m_items.size()); }

private:
    struct Item
    {
        Handle handle;
        std::chrono::milliseconds due;
        QPointer<QObject> context;
        std::function<void()> work;
    };

    Handle m_next = 1;
    std::chrono::milliseconds m_now{0};
    std::vector<Item> m_items;
};
