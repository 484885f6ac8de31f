#pragma once

#include "platform/desktop/SecretStore.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class UserDefaults;

// The user's secrets (the OpenAI API key, the integrations' OAuth tokens),
// one item per account name, in the desktop's secret store under this
// build's keychain service name. Static operations only. The keyring may
// take seconds to answer (a locked collection prompts the user; a service
// may be slow to start), so the main thread uses the asynchronous forms,
// which do the work on a thread of their own; the blocking forms are for
// other threads. None of them reports a message: failures come back as
// nothing or false, and the caller decides what to show. Values are never
// logged.
class KeychainHelper
{
public:
    KeychainHelper() = delete;

    // The stored text, or nothing when there is no item, the store failed or
    // the stored bytes are not valid UTF-8.
    static std::optional<QString> read(const QString &key);

    struct Lookup
    {
        SecretStore::ReadStatus status = SecretStore::ReadStatus::NotFound;
        QString value; // when found
    };
    // As read(), saying why nothing came back. An item whose bytes are not
    // valid UTF-8 counts as absent: storing the key again is the remedy.
    static Lookup lookup(const QString &key);
    // Stores the text, replacing an earlier value in place: when the store
    // refuses, the earlier value stays. True when the value was stored.
    static bool save(const QString &key, const QString &value);
    // True when the item is gone afterwards (also when there was none).
    static bool remove(const QString &key);

    // The same, done off the calling thread; the caller's thread goes on
    // serving its events meanwhile.
    static QCoro::Task<Lookup> lookupAsync(QString key);
    static QCoro::Task<std::optional<QString>> readAsync(QString key);
    static QCoro::Task<bool> saveAsync(QString key, QString value);
    static QCoro::Task<bool> removeAsync(QString key);
    // The text `provider` gives when there is one (tests put their own key
    // there), else readAsync(key).
    static QCoro::Task<std::optional<QString>> readVia(std::function<std::optional<QString>()> provider, QString key);

    // Moves an API key left in the settings by older versions into the
    // secret store. Runs once per user: the settings flag
    // "keychain_migration_done" is set when there was nothing to move or the
    // move succeeded; a key that could not be stored is tried again at the
    // next launch.
    static QCoro::Task<> migrateFromUserDefaults(UserDefaults &defaults);

    // Replaces the secret store (tests use an in-memory one); nullptr goes
    // back to the desktop's Secret Service. Waits until the calls made
    // before are answered: they go to the store they were made for.
    static void setStore(std::shared_ptr<SecretStore> store);
};
