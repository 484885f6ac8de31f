#pragma once

#include "SecretStore.h"

#include <QHash>

// A secret store held in memory, for tests that must not touch the desktop's
// keyring. `mode` makes it behave like a store that refuses writes or cannot
// be reached at all.
class MemorySecretStore : public SecretStore
{
public:
    enum class Mode { Working, RefusesWrites, Unreachable };

    Mode mode = Mode::Working;
    QHash<QString, QByteArray> items;

    std::optional<QByteArray> read(const QString &account) override
    {
        if (mode == Mode::Unreachable || !items.contains(account))
            return std::nullopt;
        return items.value(account);
    }

    bool write(const QString &account, const QByteArray &value) override
    {
        if (mode != Mode::Working)
            return false;
        items.insert(account, value);
        return true;
    }

    RemoveResult remove(const QString &account) override
    {
        if (mode == Mode::Unreachable)
            return RemoveResult::Failed;
        return items.remove(account) ? RemoveResult::Removed : RemoveResult::NotFound;
    }
};
