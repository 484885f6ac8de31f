/*
 * Turns an HttpRequest into a QNetworkRequest, sends it on the given manager and folds the
 * finished reply into an HttpAnswer. Headers are checked before anything goes out. Afterwards the
 * reply counts either as an HTTP answer with status, body and headers, or as a transport error
 * with Qt's code and text.
 */
#include "platform/network/HttpRequest.h"

#include "platform/network/NetworkAccess.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <QCoro/QCoroNetworkReply>

namespace {

// Applied to header names as well as values, since a CR or LF in either would begin a new header
// line.
bool isSafeHeaderValue(const QByteArray &value)
{
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

// Qt reports an HTTP error status as a reply error too; such answers are
// answers all the same. Errors of the connection itself (a time-out, a
// closed socket, a refused redirect) are not, even after a status line.
bool isConnectionError(QNetworkReply::NetworkError error)
{
    // In Qt's enum, codes 1 to 99 are the network-layer group; proxy errors start at 101 and
    // content errors at 201, so an HTTP 404 (ContentNotFoundError) is not caught here.
    return error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
}

} // namespace

// Scans in reply order and stops at the first match, so a repeated header gives only its first
// value.
std::optional<QByteArray> HttpAnswer::header(QByteArrayView name) const
{
    for (const HttpRequest::Header &item : headers) {
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return item.second;
    }
    return std::nullopt;
}

QCoro::Task<HttpAnswer> sendHttp(QNetworkAccessManager &network, HttpRequest call)
{
    HttpAnswer answer;
    QNetworkRequest request(call.url);
    for (const HttpRequest::Header &header : std::as_const(call.headers)) {
        if (!isSafeHeaderValue(header.first) || !isSafeHeaderValue(header.second)) {
            // One bad header fails the whole call before sending; the status stays 0 and
            // failedInTransport() is true.
            answer.transportError = QNetworkReply::ProtocolInvalidOperationError;
            answer.transportMessage = QStringLiteral("A request header holds a line break");
            co_return answer;
        }
        request.setRawHeader(header.first, header.second);
    }
    const bool sendsBody = call.method == "PUT" || call.method == "POST" || call.method == "PATCH";
    // A missing body and an empty one both get the explicit zero length.
    if (sendsBody && (!call.body || call.body->isEmpty()))
        request.setRawHeader("Content-Length", "0");
    request.setTransferTimeout(int(call.timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    ReplyPtr reply;
    // A GET that carries a body goes through sendCustomRequest like every other method.
    if (call.method == "GET" && !call.body)
        reply.reset(network.get(request));
    else
        reply.reset(network.sendCustomRequest(request, call.method, call.body.value_or(QByteArray())));
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // No status line means nothing usable came back; a status followed by a connection error, such
    // as a cut mid-body, is a failure too.
    if (!status.isValid() || isConnectionError(error)) {
        answer.transportError = error;
        // The transfer time-out aborts the reply, which Qt reports as cancelled.
        answer.timedOut = error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
        answer.transportMessage = reply->errorString();
        co_return answer;
    }
    answer.status = status.isValid() ? status.toInt() : 0;
    answer.body = reply->readAll();
    // Kept in reply order with duplicates, which header() relies on.
    for (const QNetworkReply::RawHeaderPair &pair : reply->rawHeaderPairs())
        answer.headers.append({pair.first, pair.second});
    co_return answer;
}
