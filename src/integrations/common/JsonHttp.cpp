#include "integrations/common/JsonHttp.h"

#include "integrations/common/ServiceAnswer.h"
#include "integrations/common/ServiceErrors.h"

#include <QJsonDocument>

namespace JsonHttp {
namespace {

std::optional<QString> retryAfter(const HttpAnswer &answer)
{
    const std::optional<QByteArray> value = answer.header("Retry-After");
    if (!value)
        return std::nullopt;
    return QString::fromLatin1(*value);
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

HttpRequest bearerRequest(const QByteArray &method, const QUrl &url, const QString &token,
                          const std::optional<QJsonObject> &body, std::chrono::milliseconds timeout)
{
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()});
    if (body) {
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    request.timeout = timeout;
    return request;
}

QCoro::Task<HttpAnswer> send(QNetworkAccessManager &network, HttpRequest request, StatusCheck check)
{
    HttpAnswer answer = co_await sendHttp(network, std::move(request));
    ServiceAnswer::throwIfTransportFailed(answer);
    if (check)
        check(answer);
    co_return answer;
}

QJsonObject bodyObject(const HttpAnswer &answer, bool emptyIsObject)
{
    if (answer.body.isEmpty() && emptyIsObject)
        return {};
    return ServiceAnswer::parseJson(answer.body).object();
}

void checkNotion(const HttpAnswer &answer)
{
    if (answer.status == 0)
        throw NotionError::invalidResponse();
    if (answer.status == 401)
        throw NotionError::unauthorized();
    if (answer.status == 429)
        throw NotionError::rateLimited(retryAfter(answer));
    if (!isSuccess(answer.status))
        throw NotionError::apiError(answer.status, ServiceAnswer::utf8Text(answer.body));
}

void checkSpotify(const HttpAnswer &answer)
{
    if (answer.status == 0)
        throw SpotifyError::invalidResponse();
    if (answer.status == 401)
        throw SpotifyError::unauthorized();
    if (answer.status == 204)
        return;
    if (answer.status == 429)
        throw SpotifyError::rateLimited(retryAfter(answer));
    if (!isSuccess(answer.status))
        throw SpotifyError::apiError(answer.status, ServiceAnswer::utf8Text(answer.body));
}

void checkGoogle(const HttpAnswer &answer)
{
    if (answer.status == 0)
        throw GoogleError::invalidResponse();
    if (answer.status == 401)
        throw GoogleError::unauthorized();
    if (!isSuccess(answer.status))
        throw GoogleError::apiError(answer.status, ServiceAnswer::utf8Text(answer.body));
}

} // namespace JsonHttp
