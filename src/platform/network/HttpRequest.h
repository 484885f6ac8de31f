#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// One HTTP exchange of the service clients (the backend, OpenAI, Notion,
// Spotify, Google), all sent through sendHttp() below so that every request
// carrying a key or a token gets the same treatment.
struct HttpRequest
{
    using Header = QPair<QByteArray, QByteArray>;

    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    QList<Header> headers;
    // Nothing: the request has no body. A PUT, POST or PATCH without one
    // still says "Content-Length: 0", which some services insist on.
    std::optional<QByteArray> body;
    std::chrono::milliseconds timeout{30000};
};

// What came back. An HTTP answer of any status is an answer; a failure below
// HTTP (no connection, a time-out, a refused redirect) is a transport error
// and leaves the status at 0.
struct HttpAnswer
{
    int status = 0;
    QByteArray body;
    QList<HttpRequest::Header> headers;

    QNetworkReply::NetworkError transportError = QNetworkReply::NoError;
    QString transportMessage; // Qt's text: it may name the address, never a header or body
    bool timedOut = false;

    bool failedInTransport() const { return transportError != QNetworkReply::NoError; }
    // The first value of a header, the name compared case-insensitively.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// Sends the request on `network` and waits for the whole answer. Redirects are followed only to the same scheme, host and
// port: a key or token never travels on to another origin. A header value
// holding a line break or NUL is refused before anything is sent (a stored
// secret could otherwise smuggle in headers of its own). Never throws.
QCoro::Task<HttpAnswer> sendHttp(QNetworkAccessManager &network, HttpRequest request);
