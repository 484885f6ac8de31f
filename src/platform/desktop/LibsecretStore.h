#pragma once

#include "platform/desktop/SecretStore.h"

#include <chrono>
#include <memory>

typedef struct _GHashTable GHashTable;
typedef struct _SecretService SecretService;
struct SecretCallWaiting;

// Secrets kept by the desktop's Secret Service (GNOME Keyring, KWallet, ...)
// in its default collection. Each item carries two attributes, "service"
// (the same for every item of this store) and "account"; the pair identifies
// the item. Calls are synchronous and bounded, the machine and the person
// apart: reaching the service, and each request to it, gets `timeout`; a
// service that has not answered by then counts as unavailable. But when a
// request makes the service put a prompt on screen (a locked collection to
// unlock), the user is typing a password: the request then waits for their
// answer up to `promptTimeout`, and gets `timeout` again once they answered.
// A read that finds its item still locked afterwards (the prompt was
// dismissed, left unanswered, or could not be shown) reports Locked.
// Never call these on the main thread: they may take seconds, minutes while
// a prompt waits for the user.
class LibsecretStore : public SecretStore
{
public:
    static constexpr std::chrono::milliseconds callTimeout{5000};
    // Long enough to find the keyring's password and type it slowly.
    static constexpr std::chrono::milliseconds promptTimeout{120000};

    explicit LibsecretStore(const QString &service, std::chrono::milliseconds timeout = callTimeout,
                            std::chrono::milliseconds promptTimeout = LibsecretStore::promptTimeout);
    ~LibsecretStore() override;

    ReadResult readItem(const QString &account) override;
    bool write(const QString &account, const QByteArray &value) override;
    RemoveResult remove(const QString &account) override;
    void endPrompts() override;

private:
    GHashTable *attributesFor(const QByteArray &account) const;
    bool lockedItemExists(SecretService *service, const QByteArray &account) const;

    QByteArray m_service;
    std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_promptTimeout;
    std::unique_ptr<SecretCallWaiting> m_waiting;
};
