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

    // Why a read gave what it gave: the user is told a different thing for
    // an item that is not there and for a store that would not hand it out.
    enum class ReadStatus {
        Found,
        NotFound,
        Locked, // the item is there, but the store stays locked
        Unavailable, // no store answers in this session
        Refused, // the store answered with an error
    };

    struct ReadResult
    {
        ReadStatus status = ReadStatus::NotFound;
        QByteArray value; // the item's bytes when found
    };

    virtual ~SecretStore() = default;

    virtual ReadResult readItem(const QString &account) = 0;
    // Creates the item or replaces its value in place, so a refused write
    // leaves the previous value as it was. False when the store refused.
    virtual bool write(const QString &account, const QByteArray &value) = 0;
    virtual RemoveResult remove(const QString &account) = 0;
    // From now on no call waits for a person: a prompt on screen is given
    // up (its call fails as a dismissed prompt does) and a later one is not
    // waited for. Calls that need no one still run. For a quit, which must
    // not wait on someone who may have walked away. Any thread.
    virtual void endPrompts() {}

    // The item's bytes; nothing when there is no item or the store failed.
    std::optional<QByteArray> read(const QString &account)
    {
        ReadResult result = readItem(account);
        if (result.status != ReadStatus::Found)
            return std::nullopt;
        return std::move(result.value);
    }
};
