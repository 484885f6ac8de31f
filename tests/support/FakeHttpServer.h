#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// A loopback HTTP/1.1 server for network tests. It listens on 127.0.0.1 at an
// ephemeral port from construction on, runs on the thread that created it (the
// test's main thread: the client's replies and the server's answers share one
// event loop), records every request in arrival order and answers with
// scripted responses.
//
// Choosing an answer: an exact route (method + path), else the longest prefix
// route, else the next queued default answer, else 404. A route given several
// answers plays them in order and keeps repeating the last one, so
// `on("POST", "/x", failure); on("POST", "/x", success);` scripts a retry.
//
// Connections stay open between requests (keep-alive) unless the request or
// the answer says "Connection: close"; several connections are served at once.
class FakeHttpServer : public QObject
{
    Q_OBJECT

public:
    using RawHeader = QPair<QByteArray, QByteArray>;

    struct Request
    {
        QString method;
        QString path; // request target as sent: path plus "?query" when there is one
        QList<RawHeader> headers; // in the order sent, names as sent
        QByteArray body; // de-chunked when the client sent it chunked
        int connection = 0; // id of the TCP connection that carried it, counted from 1

        // First value of the header, the name compared case-insensitively;
        // empty when absent.
        QByteArray header(QByteArrayView name) const;
        bool hasHeader(QByteArrayView name) const;
        QList<QByteArray> headerValues(QByteArrayView name) const;

        QString pathOnly() const; // path without the query
        QUrlQuery query() const;
        QJsonDocument json() const; // the body parsed as JSON (null when it is not JSON)
    };

    // One event (or any text) of a text/event-stream answer, written as is after waiting
    // delayMs from the previous one (or from the response head).
    struct SseEvent
    {
        QByteArray text;
        int delayMs = 0;

        static SseEvent data(const QByteArray &payload, int delayMs = 0); // "data: <payload>\n\n"
        static SseEvent raw(const QByteArray &text, int delayMs = 0);
    };

    struct Response
    {
        enum class Action {
            Answer, // status line, headers, body
            NeverAnswer, // read the request and stay silent with the connection open
            Held, // read the request and keep it waiting until release() answers it
            // The next two close the connection early. QNetworkAccessManager
            // quietly resends a request whose connection closed before a whole
            // answer came, so such a request is usually recorded more than once.
            Drop, // close the connection without a byte of answer
            DropAfterPartialHeaders, // send half a response head, then close
            EventStream, // chunked text/event-stream, one chunk per event, then close
        };

        Action action = Action::Answer;
        int status = 200;
        QList<RawHeader> headers; // extra headers; a given Content-Length / Connection wins over ours
        QByteArray body;
        int delayMs = 0; // before the first byte of the answer
        bool closeConnection = false; // "Connection: close" and close after answering
        QList<SseEvent> events;
        bool truncateStream = false; // close an event stream without its final chunk

        static Response reply(int status, const QByteArray &body = {},
                              const QByteArray &contentType = "text/plain; charset=utf-8");
        static Response json(const QJsonObject &object, int status = 200);
        static Response json(const QJsonArray &array, int status = 200);
        static Response neverAnswer();
        static Response held();
        static Response drop();
        static Response dropAfterPartialHeaders();
        static Response eventStream(const QList<SseEvent> &events);

        Response &withHeader(const QByteArray &name, const QByteArray &value);
        Response &withDelay(int milliseconds);
        Response &closingConnection();
        Response &truncated(); // event stream only
    };

    // Computes an answer for each request it is asked about.
    using Responder = std::function<Response(const Request &)>;

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    bool isListening() const;
    quint16 port() const;
    QUrl baseUrl() const; // http://127.0.0.1:<port>, no path
    QUrl url(const QString &pathAndQuery) const;

    // Points an environment variable (TARNEL_OPENAI_URL, ...) at baseUrl();
    // the destructor puts back the value it had before.
    void exportBaseUrl(const char *variable);

    // An empty method or "*" matches any method. A path without '?' matches
    // requests to that path whatever their query; with '?' the whole target
    // must match. A prefix is compared with the whole target.
    void on(const QString &method, const QString &path, const Response &response);
    void on(const QString &method, const QString &path, Responder responder);
    void onPrefix(const QString &method, const QString &prefix, const Response &response);
    void onPrefix(const QString &method, const QString &prefix, Responder responder);
    // Answers the next request no route matches, once.
    void enqueue(const Response &response);
    void clearScript();

    // Answers the oldest request held back by a held() answer with
    // `response`. False when no request is waiting (or its connection is gone).
    bool release(const Response &response);
    int heldCount() const { return int(m_held.size()); }

    const QList<Request> &requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    Request lastRequest() const;
    void clearRequests();

    // Runs the event loop until at least `count` requests in total have been
    // recorded. False when the time-out passed first.
    bool waitForRequests(int count, int timeoutMs = 5000);

    int connectionCount() const { return m_connectionsAccepted; } // accepted so far
    int openConnectionCount() const { return int(m_connections.size()); }

signals:
    void requestReceived(const FakeHttpServer::Request &request);

private:
    struct Connection;
    struct Route
    {
        QString method;
        QString path;
        bool prefix = false;
        QList<Responder> answers;
    };

    void acceptConnections();
    void readFrom(int id);
    void processBuffer(int id);
    void answer(int id, const Request &request, const Response &response);
    void sendAnswer(int id, bool keepAlive, bool withBody, const Response &response);
    void startEventStream(int id, std::shared_ptr<const Response> response);
    void sendEvent(int id, std::shared_ptr<const Response> response, int index);
    void finishExchange(int id, bool keepAlive);
    void forget(int id);
    Connection *connection(int id);

    void addRoute(const QString &method, const QString &path, bool prefix, Responder responder);
    Response chooseResponse(const Request &request);

    QTcpServer m_server;
    std::map<int, std::unique_ptr<Connection>> m_connections;
    int m_connectionsAccepted = 0;
    QList<Request> m_requests;
    QList<Route> m_routes;
    QList<Response> m_defaultAnswers;
    QList<QPair<int, Request>> m_held; // connection id and request, oldest first
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_exportedVariables;
};

Q_DECLARE_METATYPE(FakeHttpServer::Request)
Q_DECLARE_METATYPE(FakeHttpServer::Response)
