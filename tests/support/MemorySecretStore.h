#pragma once

#include "platform/desktop/SecretStore.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>

// A secret store held in memory, for tests that must not touch the desktop's
// keyring. `mode` makes it behave like a store that refuses writes, that is
// locked (its items are there but not handed out), that refuses everything,
// or that cannot be reached at all. hold() makes it slow to answer instead.
class MemorySecretStore : public SecretStore
{
public:
    enum class Mode { Working, RefusesWrites, Locked, Refuses, Unreachable };

    Mode mode = Mode::Working;
    QHash<QString, QByteArray> items;

    // Until letGo(), every call waits (on the keyring's thread, not the
    // test's): the test acts while the keyring has not answered yet.
    void hold()
    {
        m_held.lock();
        m_holder = QThread::currentThread();
    }
    void letGo()
    {
        m_holder = nullptr;
        m_held.unlock();
    }

    ReadResult readItem(const QString &account) override
    {
        waitWhileHeld();
        switch (mode) {
        case Mode::Unreachable:
            return {ReadStatus::Unavailable, {}};
        case Mode::Refuses:
            return {ReadStatus::Refused, {}};
        case Mode::Locked:
            return {items.contains(account) ? ReadStatus::Locked : ReadStatus::NotFound, {}};
        case Mode::Working:
        case Mode::RefusesWrites:
            break;
        }
        if (!items.contains(account))
            return {ReadStatus::NotFound, {}};
        return {ReadStatus::Found, items.value(account)};
    }

    bool write(const QString &account, const QByteArray &value) override
    {
        waitWhileHeld();
        if (mode != Mode::Working)
            return false;
        items.insert(account, value);
        return true;
    }

    RemoveResult remove(const QString &account) override
    {
        waitWhileHeld();
        if (mode == Mode::Unreachable || mode == Mode::Refuses || mode == Mode::Locked)
            return RemoveResult::Failed;
        return items.remove(account) ? RemoveResult::Removed : RemoveResult::NotFound;
    }

private:
    void waitWhileHeld()
    {
        // A call made on the test's own thread could never be let go: it
        // is answered at once.
        if (m_holder == QThread::currentThread())
            return;
        QMutexLocker waiting(&m_held);
    }

    QMutex m_held;
    std::atomic<QThread *> m_holder = nullptr;
};
