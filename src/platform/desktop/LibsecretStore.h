#pragma once

#include "platform/desktop/SecretStore.h"

#include <chrono>

typedef struct _GHashTable GHashTable;
typedef struct _SecretService SecretService;

// Secrets kept by the desktop's Secret Service (GNOME Keyring, KWallet, ...)
// in its default collection. Each item carries two attributes, "service"
// (the same for every item of this store) and "account"; the pair identifies
// the item. Calls are synchronous and bounded: a locked collection makes the
// service ask the user to unlock it, and the call waits for that answer, but
// each step (reaching the service, then the request itself) waits at most
// `timeout`; a service that has not answered by then counts as unavailable
// (a prompt left unanswered included). A read that finds its item still
// locked afterwards (the request was dismissed, or no prompt could be shown)
// reports Locked.
// Never call these on the main thread: they may take seconds.
class LibsecretStore : public SecretStore
{
public:
    static constexpr std::chrono::milliseconds callTimeout{5000};

    explicit LibsecretStore(const QString &service, std::chrono::milliseconds timeout = callTimeout);

    ReadResult readItem(const QString &account) override;
    bool write(const QString &account, const QByteArray &value) override;
    RemoveResult remove(const QString &account) override;

private:
    GHashTable *attributesFor(const QByteArray &account) const;
    bool lockedItemExists(SecretService *service, const QByteArray &account) const;

    QByteArray m_service;
    std::chrono::milliseconds m_timeout;
};
