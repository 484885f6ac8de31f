/*
 * Drives the key checks against a local fake server. Each data row scripts the server's answer to
 * either the models listing or the speech request. The test waits synchronously for the checker's
 * coroutine, compares the result fields, then inspects the request the server recorded. The
 * checker's endpoint comes from an environment variable that the server exports, so the server is
 * set up before each check starts.
 */
#include "FakeHttpServer.h"
#include "integrations/diagnostics/OpenAIKeyChecker.h"
#include "TestRegistry.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QTest>

using Response = FakeHttpServer::Response;
using namespace std::chrono_literals;

class TstOpenAIKeyChecker : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_network;

private slots:
    // Only 200 counts as a valid key, and the 204 row shows that other 2xx statuses do not.
    // Transport failures report status 0, and only the request that gets no answer sets timedOut,
    // after the 200 ms limit the test passes.
    void models_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("transport");
        QTest::addColumn<bool>("timedOut");
        QTest::newRow("200") << Response::json(QJsonObject{{"data", QJsonArray()}}) << 200 << true << false << false;
        QTest::newRow("401") << Response::reply(401, R"({"error":{}})") << 401 << false << false << false;
        QTest::newRow("429") << Response::reply(429) << 429 << false << false << false;
        QTest::newRow("500") << Response::reply(500) << 500 << false << false << false;
        QTest::newRow("204 is no success") << Response::reply(204) << 204 << false << false << false;
        QTest::newRow("dropped") << Response::drop() << 0 << false << true << false;
        QTest::newRow("no answer in time") << Response::neverAnswer() << 0 << false << true << true;
    }

    void models()
    {
        QFETCH(Response, answer);
        QFETCH(int, status);
        QFETCH(bool, valid);
        QFETCH(bool, transport);
        QFETCH(bool, timedOut);
        FakeHttpServer server;
        // The variable is exported before checkModels runs, which points the checker at this
        // server rather than the real service.
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on("GET", "/v1/models", answer);

        // The short 200 ms limit keeps the never-answering row brief. waitFor runs the event loop
        // until the task finishes.
        const OpenAIKeyChecker::ModelsResult result =
            QCoro::waitFor(OpenAIKeyChecker::checkModels(m_network, QStringLiteral("sk-test"), 200ms));
        QCOMPARE(result.status, status);
        QCOMPARE(result.keyIsValid(), valid);
        QCOMPARE(result.failedInTransport, transport);
        QCOMPARE(result.timedOut, timedOut);

        // The server records a request before answering, dropped and unanswered ones included, so
        // first() is the checker's call. The GET carries the bearer header only, with no
        // Content-Type and no body.
        const FakeHttpServer::Request request = server.requests().first();
        QCOMPARE(request.path, QStringLiteral("/v1/models"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer sk-test"));
        QVERIFY(!request.hasHeader("Content-Type"));
        QVERIFY(request.body.isEmpty());
    }

    void keyFromField()
    {
        // Whitespace at both ends is stripped, newlines and tabs included, while the space inside
        // the key is kept.
        QCOMPARE(OpenAIKeyChecker::keyFromField(QStringLiteral(" \n\tsk-a b\r\n ")), QStringLiteral("sk-a b"));
    }

    void speech_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<bool>("works");
        QTest::newRow("200") << Response::reply(200, "OggS", "audio/ogg") << true;
        QTest::newRow("401") << Response::reply(401) << false;
        QTest::newRow("dropped") << Response::drop() << false;
    }

    void speech()
    {
        QFETCH(Response, answer);
        QFETCH(bool, works);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on("POST", "/v1/audio/speech", answer);
        // A 200 with an audio body means speech works. A 401 or a dropped connection gives false
        // instead of throwing.
        QCOMPARE(QCoro::waitFor(OpenAIKeyChecker::speechWorks(m_network, QStringLiteral("sk-test"), 1s)), works);
        const FakeHttpServer::Request request = server.requests().first();
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer sk-test"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The probe asks for the short text ok in opus, and the server must receive exactly these
        // four keys and nothing more.
        const QJsonObject expected{{"model", "gpt-4o-mini-tts"}, {"input", "ok"}, {"voice", "nova"}, {"response_format", "opus"}};
        QCOMPARE(request.json().object(), expected);
    }
};

TARNEL_TEST(TstOpenAIKeyChecker)
#include "tst_openaikeychecker.moc"
