#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A store of small secrets, one item per account name. Implementations keep
// each item readable only by this user's session and never fall back to a
// plain file: when the store cannot be reached, reads give nothing and writes
// fail. All members may be called from any thread.
class SecretStore
{
public:
    enum class RemoveResult { Removed, NotFound, Failed };

    virtual ~SecretStore() = default;

    // The item's bytes; nothing when there is no item or the store failed.
    virtual std::optional<QByteArray> read(const QString &account) = 0;
    // Creates the item or replaces its value in place, so a refused write
    // leaves the previous value as it was. False when the store refused.
    virtual bool write(const QString &account, const QByteArray &value) = 0;
    virtual RemoveResult remove(const QString &account) = 0;
};
