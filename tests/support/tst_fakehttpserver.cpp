#include "FakeHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using Response = FakeHttpServer::Response;
using SseEvent = FakeHttpServer::SseEvent;

namespace {

constexpr int waitMs = 5000;

QNetworkReply *send(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &method = "GET",
                    const QByteArray &body = {})
{
    QNetworkRequest request(url);
    request.setRawHeader("X-Tarnel-Probe", "Probe-Value");
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return manager.sendCustomRequest(request, method, body);
}

bool waitFinished(QNetworkReply *reply)
{
    return reply->isFinished() || QSignalSpy(reply, &QNetworkReply::finished).wait(waitMs);
}

int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

class TstFakeHttpServer : public QObject
{
    Q_OBJECT

private slots:
    void answersAndRecords_data()
    {
        QTest::addColumn<QString>("script"); // exact, prefix, queue or none
        QTest::addColumn<QString>("scriptMethod");
        QTest::addColumn<QString>("scriptPath");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expectedStatus");

        QTest::newRow("POST with a body")
            << "exact" << "POST" << "/v1/audio/transcriptions" << QByteArray("POST")
            << "/v1/audio/transcriptions" << QByteArray(R"({"model":"whisper-1"})") << 201;
        QTest::newRow("GET with a query, route without one")
            << "exact" << "GET" << "/search" << QByteArray("GET") << "/search?term=caf%C3%A9&limit=3"
            << QByteArray() << 200;
        QTest::newRow("route with a query matches that query")
            << "exact" << "get" << "/search?term=x" << QByteArray("GET") << "/search?term=x" << QByteArray() << 200;
        QTest::newRow("route with a query ignores others")
            << "exact" << "GET" << "/search?term=x" << QByteArray("GET") << "/search?term=y" << QByteArray() << 404;
        QTest::newRow("prefix for any method") << "prefix" << "*" << "/files/" << QByteArray("PUT")
                                               << "/files/a/b.txt" << QByteArray("contents") << 200;
        QTest::newRow("queued default answer")
            << "queue" << "" << "" << QByteArray("DELETE") << "/items/7" << QByteArray() << 202;
        QTest::newRow("method must match")
            << "exact" << "POST" << "/v1/echo" << QByteArray("GET") << "/v1/echo" << QByteArray() << 404;
        QTest::newRow("nothing scripted") << "none" << "" << "" << QByteArray("GET") << "/missing" << QByteArray()
                                          << 404;
    }

    void answersAndRecords()
    {
        QFETCH(QString, script);
        QFETCH(QString, scriptMethod);
        QFETCH(QString, scriptPath);
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);
        QFETCH(int, expectedStatus);

        FakeHttpServer server;
        QVERIFY(server.isListening());
        const Response scripted = Response::reply(expectedStatus == 404 ? 200 : expectedStatus, "scripted answer")
                                      .withHeader("X-Answer", "from-script");
        if (script == QLatin1String("exact"))
            server.on(scriptMethod, scriptPath, scripted);
        else if (script == QLatin1String("prefix"))
            server.onPrefix(scriptMethod, scriptPath, scripted);
        else if (script == QLatin1String("queue"))
            server.enqueue(scripted);

        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(send(manager, server.url(target), method, body));
        QVERIFY(waitFinished(reply.get()));

        QCOMPARE(statusOf(reply.get()), expectedStatus);
        if (expectedStatus == 404) {
            QCOMPARE(reply->error(), QNetworkReply::ContentNotFoundError);
        } else {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->readAll(), QByteArray("scripted answer"));
            QCOMPARE(reply->rawHeader("x-answer"), QByteArray("from-script"));
        }

        QCOMPARE(server.requestCount(), 1);
        const FakeHttpServer::Request recorded = server.lastRequest();
        QCOMPARE(recorded.method, QString::fromLatin1(method));
        QCOMPARE(recorded.path, target);
        QCOMPARE(recorded.body, body);
        QCOMPARE(recorded.header("x-tarnel-probe"), QByteArray("Probe-Value"));
        QCOMPARE(recorded.header("X-TARNEL-PROBE"), QByteArray("Probe-Value"));
        QVERIFY(!recorded.hasHeader("X-Absent"));
        QCOMPARE(recorded.header("host"), QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1());
        QCOMPARE(recorded.pathOnly(), target.section(QLatin1Char('?'), 0, 0));
        if (target.contains(QLatin1String("limit")))
            QCOMPARE(recorded.query().queryItemValue(QStringLiteral("limit")), QStringLiteral("3"));
    }

    void choosesAmongScriptedAnswers()
    {
        FakeHttpServer server;
        server.on("GET", "/retry", Response::reply(500, "first"));
        server.on("GET", "/retry", Response::reply(200, "second"));
        server.onPrefix("GET", "/v1/", Response::reply(200, "short prefix"));
        server.onPrefix("GET", "/v1/models/", Response::reply(200, "long prefix"));
        server.on("GET", "/v1/models/exact", Response::reply(200, "exact"));
        server.on("POST", "/echo", [](const FakeHttpServer::Request &request) {
            return Response::reply(200, "echo " + request.body);
        });
        server.enqueue(Response::reply(200, "queued"));

        QNetworkAccessManager manager;
        const QList<QPair<QString, QByteArray>> expectations = {
            {QStringLiteral("/retry"), "first"},
            {QStringLiteral("/retry"), "second"},
            {QStringLiteral("/retry"), "second"}, // the last answer repeats
            {QStringLiteral("/v1/models/exact"), "exact"},
            {QStringLiteral("/v1/models/other"), "long prefix"},
            {QStringLiteral("/v1/chat"), "short prefix"},
            {QStringLiteral("/unrouted"), "queued"},
            {QStringLiteral("/unrouted"), "Not Found"}, // the queue answers once
        };
        for (const auto &[path, expected] : expectations) {
            std::unique_ptr<QNetworkReply> reply(send(manager, server.url(path)));
            QVERIFY(waitFinished(reply.get()));
            QCOMPARE(reply->readAll(), expected);
        }

        std::unique_ptr<QNetworkReply> echo(send(manager, server.url(QStringLiteral("/echo")), "POST", "ping"));
        QVERIFY(waitFinished(echo.get()));
        QCOMPARE(echo->readAll(), QByteArray("echo ping"));
        QCOMPARE(server.requestCount(), int(expectations.size()) + 1);
    }

    // A held request waits for the test, which answers the oldest first;
    // requests after it on the same route are served at once.
    void heldAnswersWaitForRelease()
    {
        FakeHttpServer server;
        server.on("GET", "/held", Response::held());
        server.on("GET", "/held", Response::held());
        server.on("GET", "/held", Response::reply(200, "at once"));

        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> first(send(manager, server.url(QStringLiteral("/held"))));
        QVERIFY(server.waitForRequests(1));
        std::unique_ptr<QNetworkReply> second(send(manager, server.url(QStringLiteral("/held"))));
        std::unique_ptr<QNetworkReply> third(send(manager, server.url(QStringLiteral("/held"))));
        QVERIFY(waitFinished(third.get()));
        QCOMPARE(third->readAll(), QByteArray("at once"));
        QCOMPARE(server.heldCount(), 2);
        QVERIFY(!first->isFinished() && !second->isFinished());

        QVERIFY(server.release(Response::reply(200, "one")));
        QVERIFY(waitFinished(first.get()));
        QCOMPARE(first->readAll(), QByteArray("one"));
        QVERIFY(!second->isFinished());
        QVERIFY(server.release(Response::reply(503, "two")));
        QVERIFY(waitFinished(second.get()));
        QCOMPARE(statusOf(second.get()), 503);
        QVERIFY(!server.release(Response::reply(200)));
    }

    void keepAliveCarriesSeveralRequests()
    {
        FakeHttpServer server;
        server.on("POST", "/first", Response::json(QJsonObject{{QStringLiteral("n"), 1}}));
        server.on("GET", "/second", Response::reply(200, "two"));
        QSignalSpy received(&server, &FakeHttpServer::requestReceived);

        QNetworkAccessManager manager;
        // A body that must be cut exactly by its length, or the second request
        // on the same connection would be read wrong.
        std::unique_ptr<QNetworkReply> first(send(manager, server.url(QStringLiteral("/first")), "POST", "{}"));
        QVERIFY(waitFinished(first.get()));
        QCOMPARE(QJsonDocument::fromJson(first->readAll()).object().value(QStringLiteral("n")).toInt(), 1);
        std::unique_ptr<QNetworkReply> second(send(manager, server.url(QStringLiteral("/second"))));
        QVERIFY(waitFinished(second.get()));
        QCOMPARE(second->readAll(), QByteArray("two"));

        QCOMPARE(server.connectionCount(), 1);
        QCOMPARE(server.requests().at(0).connection, server.requests().at(1).connection);
        QCOMPARE(server.requests().at(1).path, QStringLiteral("/second"));
        QCOMPARE(server.requests().at(1).body, QByteArray());
        QCOMPARE(received.count(), 2);
        QCOMPARE(received.at(0).at(0).value<FakeHttpServer::Request>().path, QStringLiteral("/first"));
    }

    void servesConcurrentConnections()
    {
        FakeHttpServer server;
        // Held answers keep each connection busy, so the client has to open
        // one per request and all of them are served side by side.
        server.onPrefix("GET", "/slow/", [](const FakeHttpServer::Request &request) {
            return Response::reply(200, request.path.toUtf8()).withDelay(30);
        });

        QNetworkAccessManager manager;
        std::vector<std::unique_ptr<QNetworkReply>> replies;
        for (int i = 0; i < 3; ++i)
            replies.emplace_back(send(manager, server.url(QStringLiteral("/slow/%1").arg(i))));
        QVERIFY(server.waitForRequests(3));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(waitFinished(replies[i].get()));
            QCOMPARE(replies[i]->readAll(), QStringLiteral("/slow/%1").arg(i).toUtf8());
        }
        QSet<int> connections;
        for (const FakeHttpServer::Request &request : server.requests())
            connections.insert(request.connection);
        QCOMPARE(connections.size(), 3);
    }

    void streamsEventsOneByOne()
    {
        FakeHttpServer server;
        const QList<SseEvent> events = {
            SseEvent::data(R"({"delta":"Hel"})"),
            SseEvent::data(R"({"delta":"lo"})", 30),
            SseEvent::raw(": keep-alive comment\n\n", 30),
            SseEvent::data("[DONE]", 30),
        };
        server.on("POST", "/v1/chat/completions", Response::eventStream(events));

        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(
            send(manager, server.url(QStringLiteral("/v1/chat/completions")), "POST", R"({"stream":true})"));
        QList<QByteArray> chunks;
        connect(reply.get(), &QNetworkReply::readyRead, this, [&] { chunks.append(reply->readAll()); });
        QVERIFY(waitFinished(reply.get()));

        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("text/event-stream"));
        QList<QByteArray> expected;
        for (const SseEvent &event : events)
            expected.append(event.text);
        QCOMPARE(chunks, expected);
    }

    void brokenAnswersGiveNetworkErrors_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<QByteArray>("bodyBeforeError");

        QTest::newRow("dropped without an answer") << Response::drop() << QByteArray();
        QTest::newRow("dropped after partial headers") << Response::dropAfterPartialHeaders() << QByteArray();
        QTest::newRow("event stream cut short")
            << Response::eventStream({SseEvent::data("one"), SseEvent::data("two", 10)}).truncated()
            << QByteArray("data: one\n\ndata: two\n\n");
    }

    void brokenAnswersGiveNetworkErrors()
    {
        QFETCH(Response, response);
        QFETCH(QByteArray, bodyBeforeError);

        FakeHttpServer server;
        server.on("GET", "/broken", response);
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(send(manager, server.url(QStringLiteral("/broken"))));
        QByteArray received;
        connect(reply.get(), &QNetworkReply::readyRead, this, [&] { received += reply->readAll(); });
        QVERIFY(waitFinished(reply.get()));

        QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
        QCOMPARE(received, bodyBeforeError);
        QVERIFY(server.requestCount() >= 1);
    }

    void slowAnswersTripTheClientTimeout_data()
    {
        QTest::addColumn<Response>("response");

        QTest::newRow("never answers") << Response::neverAnswer();
        QTest::newRow("answers after the time-out") << Response::reply(200, "late").withDelay(300);
        QTest::newRow("stream stalls") << Response::eventStream({SseEvent::data("first"), SseEvent::data("late", 300)});
    }

    void slowAnswersTripTheClientTimeout()
    {
        QFETCH(Response, response);

        FakeHttpServer server;
        server.on("GET", "/slow", response);
        server.on("GET", "/fast", Response::reply(200, "fast"));

        QNetworkAccessManager manager;
        QNetworkRequest request(server.url(QStringLiteral("/slow")));
        request.setTransferTimeout(50);
        std::unique_ptr<QNetworkReply> slow(manager.get(request));
        QVERIFY(waitFinished(slow.get()));
        QCOMPARE(slow->error(), QNetworkReply::OperationCanceledError);

        // The abandoned exchange must not disturb the next one.
        std::unique_ptr<QNetworkReply> fast(send(manager, server.url(QStringLiteral("/fast"))));
        QVERIFY(waitFinished(fast.get()));
        QCOMPARE(fast->readAll(), QByteArray("fast"));
    }

    void readsChunkedAndPipelinedRequests()
    {
        FakeHttpServer server;
        server.on("POST", "/upload", Response::reply(200, "stored"));
        server.on("GET", "/after", Response::reply(200, "after"));

        QTcpSocket socket;
        QByteArray received;
        connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(waitMs));
        // Sent in two writes so the body arrives split, followed at once by
        // a second request on the same connection.
        socket.write("POST /upload HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "5\r\nhello\r\n");
        socket.flush();
        QVERIFY(!server.waitForRequests(1, 50));
        socket.write("7;name=value\r\n, world\r\n0\r\nX-Trailer: t\r\n\r\n"
                     "GET /after HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(server.waitForRequests(2));

        QCOMPARE(server.requests().at(0).body, QByteArray("hello, world"));
        QCOMPARE(server.requests().at(1).method, QStringLiteral("GET"));
        QCOMPARE(server.requests().at(1).path, QStringLiteral("/after"));
        QTRY_VERIFY_WITH_TIMEOUT(received.endsWith("after"), waitMs);
        QCOMPARE(received.count("HTTP/1.1 200 OK"), 2);
        QVERIFY(received.indexOf("stored") < received.indexOf("after"));
    }

    void destructionClosesConnectionsAndRestoresEnvironment()
    {
        qputenv("TARNEL_FAKE_SERVER_PROBE_URL", "http://before");
        qunsetenv("TARNEL_FAKE_SERVER_UNSET_URL");
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply;
        {
            FakeHttpServer server;
            server.exportBaseUrl("TARNEL_FAKE_SERVER_PROBE_URL");
            server.exportBaseUrl("TARNEL_FAKE_SERVER_UNSET_URL");
            QCOMPARE(qgetenv("TARNEL_FAKE_SERVER_PROBE_URL"), server.baseUrl().toString().toUtf8());
            QCOMPARE(qgetenv("TARNEL_FAKE_SERVER_UNSET_URL"), server.baseUrl().toString().toUtf8());

            server.on("GET", "/hang", Response::neverAnswer());
            reply.reset(send(manager, server.url(QStringLiteral("/hang"))));
            QVERIFY(server.waitForRequests(1));
        }
        QVERIFY(waitFinished(reply.get()));
        QVERIFY(reply->error() != QNetworkReply::NoError);
        QCOMPARE(qgetenv("TARNEL_FAKE_SERVER_PROBE_URL"), QByteArray("http://before"));
        QVERIFY(!qEnvironmentVariableIsSet("TARNEL_FAKE_SERVER_UNSET_URL"));
        qunsetenv("TARNEL_FAKE_SERVER_PROBE_URL");
    }
};

QTEST_GUILESS_MAIN(TstFakeHttpServer)
#include "tst_fakehttpserver.moc"
