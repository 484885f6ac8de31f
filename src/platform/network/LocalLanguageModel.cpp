/*
 * Sends one chat-completions request to a server running on this computer and turns its answer
 * into text. endpoint() reads and checks the URL from the environment; respond() builds the system
 * and user messages, posts them without following redirects and sorts the outcome. No endpoint, a
 * refused connection or an unknown host gives nothing, any other failure throws, and a 200 body is
 * parsed by chatCompletionText().
 */
#include "platform/network/LocalLanguageModel.h"

#include "platform/network/ChatCompletion.h"
#include "platform/network/NetworkAccess.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

LocalLanguageModel::LocalLanguageModel(QNetworkAccessManager &network, std::chrono::milliseconds timeout)
    : m_network(network)
    , m_timeout(timeout)
{
}

std::optional<QUrl> LocalLanguageModel::endpoint()
{
    // Read afresh on every call, so a changed variable takes effect on the next request.
    const QString configured = qEnvironmentVariable(urlVariable).trimmed();
    if (configured.isEmpty())
        return std::nullopt;
    const QUrl url(configured, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || !isLoopbackHost(url.host()))
        return std::nullopt;
    return url;
}

QCoro::Task<std::optional<QString>> LocalLanguageModel::respond(QString instructions, QString prompt) const
{
    const std::optional<QUrl> url = endpoint();
    if (!url)
        co_return std::nullopt;

    QJsonObject body{
        {QStringLiteral("messages"),
         QJsonArray{
             QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), instructions}},
             QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), prompt}},
         }},
    };
    // An empty or whitespace-only name leaves the model field out of the request.
    const QString model = qEnvironmentVariable(modelVariable).trimmed();
    if (!model.isEmpty())
        body.insert(QStringLiteral("model"), model);

    QNetworkRequest request(*url);
    request.setRawHeader("Content-Type", "application/json");
    request.setTransferTimeout(int(m_timeout.count()));
    // A redirect could carry the text to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    ReplyPtr reply(m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status line: refused or unknown host means no server, anything else, a time-out
    // included, throws.
    if (!status.isValid()) {
        const QNetworkReply::NetworkError error = reply->error();
        if (error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError)
            co_return std::nullopt; // nothing runs there: no model
        throw LocalLanguageModelError(reply->errorString().toStdString());
    }
    // Any other status throws, including a 3xx, which the manual redirect policy hands back as it
    // came.
    if (status.toInt() != 200)
        throw LocalLanguageModelError("Local model HTTP " + std::to_string(status.toInt()));

    const std::optional<QString> content = chatCompletionText(reply->readAll());
    if (!content)
        throw LocalLanguageModelError("Local model gave no text");
    co_return content;
}
