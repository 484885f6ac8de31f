#pragma once

#include "platform/network/HttpRequest.h"
#include "core/KeychainHelper.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Everything that talks to OpenAI (dictation, the agent's classifier and
// voice, the agent proxy's key, the skill creator, the key checks) takes its
// base URL, the user's key and its requests from here, so that the key goes
// out the same way everywhere: as a bearer token, to OpenAI's own origin
// only, with the time-out the caller gives.
namespace OpenAIClient {

// The keyring item (account) that holds the user's key. Stored keyrings rely
// on this name.
inline const QString kKeyAccount = QStringLiteral("openai_api_key");

// Hands out a key without asking the keyring (tests put their own key there).
using KeyProvider = std::function<std::optional<QString>()>;

// The key stored in `keychain`, with why the keyring gave none; asked off
// the calling thread, so the main thread keeps serving its events meanwhile.
QCoro::Task<KeychainHelper::Lookup> lookupKey(KeychainHelper &keychain);

// What `provider` gives when there is a provider, else the key stored in
// `keychain`; nothing when none is stored or the keyring failed.
QCoro::Task<std::optional<QString>> readKey(KeychainHelper &keychain, KeyProvider provider = {});

// `path` (e.g. "/v1/models") on OpenAI's base URL.
QUrl url(const QString &path);

// A request to `path` carrying `key` as a bearer token. Redirects are
// followed within OpenAI's own scheme, host and port only (the key would go
// along with them); `timeout` bounds each transfer.
QNetworkRequest request(const QString &path, const QString &key, std::chrono::milliseconds timeout);

// The same request for sendHttp(), which applies the same redirect rule.
HttpRequest httpRequest(QByteArray method, const QString &path, const QString &key,
                        std::chrono::milliseconds timeout);

} // namespace OpenAIClient
