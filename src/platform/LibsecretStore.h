#pragma once

#include "SecretStore.h"

// Secrets kept by the desktop's Secret Service (GNOME Keyring, KWallet, ...)
// in its default collection. Each item carries two attributes, "service"
// (the same for every item of this store) and "account"; the pair identifies
// the item. Calls are synchronous: a locked collection makes the service ask
// the user to unlock it, and the call waits for that answer.
class LibsecretStore : public SecretStore
{
public:
    explicit LibsecretStore(const QString &service);

    std::optional<QByteArray> read(const QString &account) override;
    bool write(const QString &account, const QByteArray &value) override;
    RemoveResult remove(const QString &account) override;

private:
    QByteArray m_service;
};
