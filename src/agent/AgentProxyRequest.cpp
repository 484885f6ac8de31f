#include "agent/AgentProxyRequest.h"

#include "platform/network/NetworkAccess.h"

std::optional<QUrl> AgentProxyRequest::endpoint(const QUrl &base)
{
    if (!base.isValid() || base.host().isEmpty()
        || (base.scheme() != QLatin1String("https") && base.scheme() != QLatin1String("http")))
        return std::nullopt;
    QUrl url = base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    url.setPath(url.path() + QString::fromLatin1(path));
    return url;
}

QJsonObject AgentProxyRequest::body() const
{
    QJsonObject body{
        {QStringLiteral("action"), QStringLiteral("chat")},
        {QStringLiteral("messages"), messages},
        {QStringLiteral("model"), model},
        {QStringLiteral("category"), category},
    };
    if (language && !language->isEmpty())
        body.insert(QStringLiteral("language"), *language);
    if (!tools.isEmpty())
        body.insert(QStringLiteral("tools"), tools);
    if (preferences && !preferences->isEmpty())
        body.insert(QStringLiteral("preferences"), *preferences);
    if (customPrompt)
        body.insert(QStringLiteral("custom_prompt"), *customPrompt);
    return body;
}

QNetworkRequest AgentProxyRequest::toNetworkRequest(std::chrono::milliseconds timeout) const
{
    QNetworkRequest plain(url);
    plain.setRawHeader("Content-Type", "application/json");
    QNetworkRequest request = authorizedRequest(std::move(plain), backendToken);
    request.setRawHeader("x-app-key", appKey.toUtf8());
    request.setRawHeader("x-openai-key", openAIKey.toUtf8());
    request.setTransferTimeout(int(timeout.count()));
    return request;
}
