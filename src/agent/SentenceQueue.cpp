#include "agent/SentenceQueue.h"

#include <QMetaObject>

void SentenceQueue::enqueue(const QString &text)
{
    if (m_closed || m_stopped)
        return;
    m_texts.append(text);
    notify();
}

void SentenceQueue::close()
{
    m_closed = true;
    notify();
}

void SentenceQueue::stop()
{
    m_stopped = true;
    m_texts.clear();
    notify();
}

QCoro::Task<std::optional<QString>> SentenceQueue::next()
{
    for (;;) {
        if (m_stopped)
            co_return std::nullopt;
        if (!m_texts.isEmpty())
            co_return m_texts.takeFirst();
        if (m_closed)
            co_return std::nullopt;
        co_await Change{*this};
    }
}

QCoro::Task<QStringList> SentenceQueue::takeAll()
{
    while (!m_closed && !m_stopped)
        co_await Change{*this};
    if (m_stopped)
        co_return QStringList();
    co_return std::exchange(m_texts, {});
}

void SentenceQueue::notify()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (std::coroutine_handle<> waiter = std::exchange(m_waiter, nullptr))
                waiter.resume();
        },
        Qt::QueuedConnection);
}
