/*
 * Forms and sends the requests to the backend's functions. backendUrl joins the backend's base
 * with a path and rejects any result without a scheme or host. path() names each service's token
 * function. post turns the fields into one compact JSON object of texts, logs only the service and
 * the grant, sends it with the client's time-out and throws on a failure below HTTP, handing back
 * any HTTP status. codeExchangeFields and renewalFields form the two grant bodies.
 * agentProxyReachable probes the agent's function with an empty object, and answerObject reads a
 * token answer's body as an object.
 */
#include "integrations/oauth/TokenFunctionClient.h"

#include "core/Endpoints.h"
#include "integrations/common/ServiceAnswer.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTokenFunctions, "tarnel.integrations.backend", QtInfoMsg)

namespace {

std::optional<QUrl> backendUrl(const QString &path)
{
    const QUrl url = Endpoints::url(Endpoints::Service::Backend, path);
    // A result such as a bare path, with no host, would send the request nowhere; it becomes
    // nothing.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

const char *serviceName(TokenFunctionClient::Service service)
{
    switch (service) {
    case TokenFunctionClient::Service::Notion:
        return "notion";
    case TokenFunctionClient::Service::Spotify:
        return "spotify";
    case TokenFunctionClient::Service::Google:
        return "google";
    }
    // Each enumerator returns above; only a value outside the enum gets here.
    Q_UNREACHABLE();
}

} // namespace

TokenFunctionClient::TokenFunctionClient(QNetworkAccessManager &network, Service service,
                                         std::chrono::milliseconds timeout)
    : m_network(&network)
    , m_service(service)
    , m_timeout(timeout)
{
}

QString TokenFunctionClient::path(Service service)
{
    // For example, Service::Spotify gives "/functions/v1/spotify-oauth".
    return QStringLiteral("/functions/v1/%1-oauth").arg(QLatin1String(serviceName(service)));
}

std::optional<QUrl> TokenFunctionClient::url() const
{
    return backendUrl(path(m_service));
}

QCoro::Task<HttpAnswer> TokenFunctionClient::post(QMap<QString, QString> fields) const
{
    QJsonObject body;
    // Each field becomes a JSON string; a QMap holds no duplicate keys, so none overwrites
    // another.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        body.insert(it.key(), it.value());
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    // Without a valid address an empty QUrl would be sent; callers check url() first.
    request.url = url().value_or(QUrl());
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeout = m_timeout;

    // The fields hold codes and refresh tokens: only the service and the
    // grant are logged.
    const char *service = serviceName(m_service);
    // Read before the wait, so nothing of this client is touched after sendHttp resumes.
    QNetworkAccessManager &network = *m_network;
    // A request without "grant_type" logs an empty grant.
    qCDebug(lcTokenFunctions) << "Token request for" << service << "grant" << fields.value(QStringLiteral("grant_type"));
    const HttpAnswer answer = co_await sendHttp(network, std::move(request));
    // A transport failure is logged at info level with its message; an answer only at debug level.
    if (answer.failedInTransport())
        qCInfo(lcTokenFunctions) << "Token request for" << service << "failed:" << answer.transportMessage;
    else
        qCDebug(lcTokenFunctions) << "Token request for" << service << "answered" << answer.status;
    // Throws SystemError for a failure below HTTP, such as the time-out; every HTTP status
    // returns.
    ServiceAnswer::throwIfTransportFailed(answer);
    co_return answer;
}

QMap<QString, QString> TokenFunctionClient::codeExchangeFields(const QString &code, const QString &redirectUri)
{
    return {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
            {QStringLiteral("code"), code},
            {QStringLiteral("redirect_uri"), redirectUri}};
}

QMap<QString, QString> TokenFunctionClient::renewalFields(const QString &refreshToken)
{
    return {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
            {QStringLiteral("refresh_token"), refreshToken}};
}

QCoro::Task<bool> TokenFunctionClient::agentProxyReachable(QNetworkAccessManager &network,
                                                           std::chrono::milliseconds timeout)
{
    const std::optional<QUrl> url = backendUrl(QStringLiteral("/functions/v1/agent-proxy"));
    if (!url)
        co_return false;
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = *url;
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    // The body is only there to make the request a well-formed POST; the answer's body is never
    // read.
    request.body = QByteArrayLiteral("{}");
    request.timeout = timeout;
    const HttpAnswer answer = co_await sendHttp(network, std::move(request));
    // Status 0 means no HTTP answer. For example, 404 counts as reachable and 503 as unreachable.
    co_return !answer.failedInTransport() && answer.status > 0 && answer.status < 500;
}

std::optional<QJsonObject> TokenFunctionClient::answerObject(const HttpAnswer &answer)
{
    // parseJson throws SystemError for a body that is not JSON; valid JSON that is not an object
    // gives nothing.
    const QJsonDocument document = ServiceAnswer::parseJson(answer.body);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}
