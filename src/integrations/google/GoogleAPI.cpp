/*
 * Holds GoogleAPI's request layer and its address building. send reads the access token from the
 * keyring, checks the URL, then sends a bearer request through JsonHttp, logging a refusal by its
 * path before rethrowing it. get, post and patch wrap send and reduce the answer to a JSON object;
 * deleteRequest only awaits it. address, pathSegment and encodeQueryValue build the URLs these
 * take, and give an empty URL for anything refused, so that send throws invalidURL.
 */
#include "integrations/google/GoogleAPI.h"

#include "integrations/oauth/GoogleOAuth.h"
#include "integrations/IntegrationsLog.h"
#include "integrations/common/JsonHttp.h"
#include "core/KeychainHelper.h"
#include "integrations/common/ServiceErrors.h"

namespace {

const QString kAccessToken = QStringLiteral("google_access_token");

} // namespace

GoogleAPI::GoogleAPI(GoogleOAuth &oauth, QNetworkAccessManager &network)
    : GoogleAPI(oauth, network, Options())
{
}

GoogleAPI::GoogleAPI(GoogleOAuth &oauth, QNetworkAccessManager &network, Options options)
    : m_oauth(&oauth)
    , m_network(&network)
    , m_options(std::move(options))
{
}

QDateTime GoogleAPI::now() const
{
    // A clock set in Options fixes "now"; without one, the system time in UTC is used.
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc();
}

GoogleOAuth &GoogleAPI::oauth() const
{
    return *m_oauth;
}

void GoogleAPI::checkResponse(const HttpAnswer &answer)
{
    JsonHttp::checkGoogle(answer);
}

QCoro::Task<HttpAnswer> GoogleAPI::send(QByteArray method, QUrl url, std::optional<QJsonObject> body) const
{
    // Taken before the keyring is asked: the caller need not keep this
    // object meanwhile.
    const auto timeout = m_options.timeout;
    QNetworkAccessManager &network = *m_network;
    QCoro::Task<std::optional<QString>> reading = oauth().keychain().readAsync(kAccessToken);
    const std::optional<QString> token = co_await std::move(reading);
    // The token is looked at before the URL, so a request with no token and a bad address reports
    // noToken rather than invalidURL.
    if (!token)
        throw GoogleError::noToken();
    if (url.isEmpty() || !url.isValid())
        throw GoogleError::invalidURL();
    HttpAnswer answer;
    try {
        // checkResponse is passed as the answer check, so a non-success answer arrives in the
        // catch below as the GoogleError thrown by JsonHttp::checkGoogle.
        answer = co_await JsonHttp::send(network, JsonHttp::bearerRequest(method, url, *token, body, timeout),
                                         &GoogleAPI::checkResponse);
    } catch (const GoogleError &error) {
        // The path alone: queries carry the user's search words.
        if (error.kind() == GoogleError::Kind::Unauthorized)
            qCInfo(lcIntegrations) << "Google" << method << url.path() << "refused: the token expired";
        else
            qCInfo(lcIntegrations) << "Google" << method << url.path() << "failed with status" << error.status();
        // Rethrown unchanged: the log line is all this layer adds to the error.
        throw;
    }
    co_return answer;
}

QCoro::Task<QJsonObject> GoogleAPI::get(QUrl url) const
{
    const HttpAnswer answer = co_await send(QByteArrayLiteral("GET"), std::move(url), std::nullopt);
    co_return JsonHttp::bodyObject(answer);
}

QCoro::Task<QJsonObject> GoogleAPI::post(QUrl url, QJsonObject body) const
{
    const HttpAnswer answer = co_await send(QByteArrayLiteral("POST"), std::move(url), std::move(body));
    co_return JsonHttp::bodyObject(answer);
}

QCoro::Task<QJsonObject> GoogleAPI::patch(QUrl url, QJsonObject body) const
{
    const HttpAnswer answer = co_await send(QByteArrayLiteral("PATCH"), std::move(url), std::move(body));
    co_return JsonHttp::bodyObject(answer);
}

QCoro::Task<> GoogleAPI::deleteRequest(QUrl url) const
{
    // The answer's body is dropped; only a thrown error reports a failure.
    co_await send(QByteArrayLiteral("DELETE"), std::move(url), std::nullopt);
}

QUrl GoogleAPI::address(Endpoints::Service host, const QString &path, const QString &encodedQuery)
{
    // The base is used in its encoded form and the path and query are appended as bytes, so the
    // whole text is parsed once, in strict mode, with the query exactly as the caller encoded it.
    QByteArray text = Endpoints::base(host).toEncoded() + path.toUtf8();
    if (!encodedQuery.isEmpty())
        text += '?' + encodedQuery.toUtf8();
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    // A text that strict parsing rejects gives an empty URL instead of a partly read one.
    return url.isValid() ? url : QUrl();
}

std::optional<QString> GoogleAPI::pathSegment(const QString &identifier)
{
    // Google's identifiers are letters, digits, "-" and "_"; anything that
    // could climb out of the segment or end the path is a forged one. An
    // empty one would name the collection itself (a list, or every event).
    if (identifier.isEmpty() || identifier.contains(QLatin1Char('/')) || identifier.contains(QLatin1Char('?'))
        || identifier.contains(QLatin1Char('#')) || identifier.contains(QLatin1String(".."))
        || identifier == QLatin1String("."))
        return std::nullopt;
    // Every other reserved character becomes %XX, for example "a b" becomes "a%20b" and "x&y"
    // becomes "x%26y".
    return QString::fromLatin1(QUrl::toPercentEncoding(identifier));
}

QString GoogleAPI::encodeQueryValue(const QString &value)
{
    // The same encoding as for path segments, so "&", "=" and "+" in a value cannot be read as
    // query syntax.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QUrl GoogleAPI::eventAddress(const QString &eventId)
{
    const std::optional<QString> segment = pathSegment(eventId);
    // A refused identifier gives an empty URL rather than an error here; the request layer throws
    // invalidURL once the token has been read.
    if (!segment)
        return {};
    return address(Endpoints::Service::Google, QStringLiteral("/calendar/v3/calendars/primary/events/") + *segment);
}
