#pragma once

#include "core/KeychainHelper.h"
#include "MemorySecretStore.h"

#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(MemorySecretStore::Mode)

// What the tests of the two OpenAI key pages share: an in-memory keyring in
// the desktop's place and a look at what it holds under the key's entry.
namespace OpenAIKeyTestSupport {

inline const QString kAccount = QStringLiteral("openai_api_key");

// A fresh in-memory keyring for one test function; KeychainHelper::setStore(nullptr)
// puts the desktop's back.
inline std::shared_ptr<MemorySecretStore> useMemoryKeyring()
{
    auto store = std::make_shared<MemorySecretStore>();
    KeychainHelper::setStore(store);
    return store;
}

// The key the keyring holds, nothing when it holds none.
inline std::optional<QString> storedKey(const MemorySecretStore &store)
{
    if (!store.items.contains(kAccount))
        return std::nullopt;
    return QString::fromUtf8(store.items.value(kAccount));
}

} // namespace OpenAIKeyTestSupport
