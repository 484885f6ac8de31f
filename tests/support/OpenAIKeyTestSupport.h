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

// A fresh in-memory keyring for one test function, and the keychain over it
// that the page under test is given.
struct MemoryKeyring
{
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    KeychainHelper keychain{store};
};

// The key the keyring holds, nothing when it holds none.
inline std::optional<QString> storedKey(const MemorySecretStore &store)
{
    if (!store.items.contains(kAccount))
        return std::nullopt;
    return QString::fromUtf8(store.items.value(kAccount));
}

} // namespace OpenAIKeyTestSupport
