#include "core/OpenAIClient.h"

#include "core/Endpoints.h"
#include "platform/network/NetworkAccess.h"

namespace OpenAIClient {

QCoro::Task<KeychainHelper::Lookup> lookupKey(KeychainHelper &keychain)
{
    return keychain.lookupAsync(kKeyAccount);
}

QCoro::Task<std::optional<QString>> readKey(KeychainHelper &keychain, KeyProvider provider)
{
    return keychain.readVia(std::move(provider), kKeyAccount);
}

QUrl url(const QString &path)
{
    return Endpoints::url(Endpoints::Service::OpenAI, path);
}

QNetworkRequest request(const QString &path, const QString &key, std::chrono::milliseconds timeout)
{
    QNetworkRequest request = authorizedRequest(QNetworkRequest(url(path)), key);
    request.setTransferTimeout(int(timeout.count()));
    return request;
}

HttpRequest httpRequest(QByteArray method, const QString &path, const QString &key,
                        std::chrono::milliseconds timeout)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = url(path);
    request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + key.toUtf8()});
    request.timeout = timeout;
    return request;
}

} // namespace OpenAIClient
