#pragma once

#include "platform/desktop/SecretStore.h"

#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class UserDefaults;

// The user's secrets (the OpenAI API key, the integrations' OAuth tokens),
// one item per account name, in the secret store it is made with (the
// desktop's, under this build's keychain service name, in the app). The
// keyring may take seconds to answer (a locked collection prompts the user;
// a service may be slow to start), so the main thread uses the asynchronous
// forms, which do the work on this object's own thread; the blocking forms
// are for other threads. None of them reports a message: failures come back
// as nothing or false, and the caller decides what to show. Values are never
// logged.
class KeychainHelper
{
public:
    explicit KeychainHelper(std::shared_ptr<SecretStore> store);
    // Waits for the calls made before: each is answered, and none reaches
    // the store once this is gone. A call waiting for the user at a prompt
    // is given up (answered as a dismissed prompt).
    ~KeychainHelper();
    KeychainHelper(const KeychainHelper &) = delete;
    KeychainHelper &operator=(const KeychainHelper &) = delete;

    // The stored text, or nothing when there is no item, the store failed or
    // the stored bytes are not valid UTF-8.
    std::optional<QString> read(const QString &key) const;

    struct Lookup
    {
        SecretStore::ReadStatus status = SecretStore::ReadStatus::NotFound;
        QString value; // when found
    };
    // As read(), saying why nothing came back. An item whose bytes are not
    // valid UTF-8 counts as absent: storing the key again is the remedy.
    Lookup lookup(const QString &key) const;
    // Stores the text, replacing an earlier value in place: when the store
    // refuses, the earlier value stays. True when the value was stored.
    bool save(const QString &key, const QString &value) const;
    // True when the item is gone afterwards (also when there was none).
    bool remove(const QString &key) const;

    // The same, done on this object's one thread, in the order they were
    // called (a read after a save sees the saved value); the caller's thread
    // goes on serving its events meanwhile.
    QCoro::Task<Lookup> lookupAsync(QString key);
    QCoro::Task<std::optional<QString>> readAsync(QString key);
    QCoro::Task<bool> saveAsync(QString key, QString value);
    QCoro::Task<bool> removeAsync(QString key);
    // The text `provider` gives when there is one (tests put their own key
    // there), else readAsync(key).
    QCoro::Task<std::optional<QString>> readVia(std::function<std::optional<QString>()> provider, QString key);

    // Moves an API key left in the settings by older versions into the
    // secret store. Runs once per user: the settings flag
    // "keychain_migration_done" is set when there was nothing to move or the
    // move succeeded; a key that could not be stored is tried again at the
    // next launch.
    QCoro::Task<> migrateFromUserDefaults(UserDefaults &defaults);

private:
    template<typename T, typename Work>
    QFuture<T> onKeyringThread(Work work);

    std::shared_ptr<SecretStore> m_store;
    // The keyring's own thread: a keyring that hangs holds it for a few
    // seconds at most (a prompt on screen, for as long as the user takes to
    // answer it), never a thread shared with other work. One thread, so
    // that the calls reach the keyring in the order they were made: a key
    // read after a save sees the saved key, a sign-in after a sign-out keeps
    // its tokens.
    QThreadPool m_thread;
};
