/*
 * Tests LocalLanguageModel against a FakeHttpServer that answers chat-completion requests. The
 * endpoint comes from the variable named by LocalLanguageModel::urlVariable and the model name
 * from modelVariable; each test sets them through ScopedEnvironment for its own scope. The tests
 * await the task that respond() returns, then check its value, the one request the server saw, or
 * the error type it ended with. One QNetworkAccessManager member is lent to every model the tests
 * create.
 */
#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "platform/network/LocalLanguageModel.h"
#include "ScopedEnvironment.h"
#include "TestRegistry.h"

#include <QNetworkAccessManager>
#include <QTest>

using Response = FakeHttpServer::Response;

namespace {

const QString chatPath = QStringLiteral("/v1/chat/completions");

// Builds a JSON reply in chat-completion shape with a single choice whose message content is the
// given text.
Response chatReply(const QString &content)
{
    return Response::json(QJsonObject{
        {"id", "chatcmpl-1"},
        {"object", "chat.completion"},
        {"choices", QJsonArray{QJsonObject{
                        {"index", 0},
                        {"message", QJsonObject{{"role", "assistant"}, {"content", content}}},
                        {"finish_reason", "stop"},
                    }}},
    });
}

// Maps a null QString to nullopt and any other string, the empty one included, to its UTF-8 bytes,
// so the "unset" row differs from a set value.
std::optional<QByteArray> envValue(const QString &value)
{
    return value.isNull() ? std::nullopt : std::optional<QByteArray>(value.toUtf8());
}

} // namespace

class TstLocalLanguageModel : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_network;

private slots:
    // Only loopback hosts over http or https are accepted. The rows cover 127.0.0.x beyond .1, the
    // name localhost and the IPv6 loopback, and they reject LAN and public hosts, a name that
    // merely starts with localhost, another scheme and free text.
    void onlyALoopbackEndpointCounts_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("unset") << QString() << false;
        QTest::newRow("127.0.0.1") << QStringLiteral("http://127.0.0.1:8080/v1/chat/completions") << true;
        QTest::newRow("127.0.0.2") << QStringLiteral("http://127.0.0.2:8080/v1/chat/completions") << true;
        QTest::newRow("localhost") << QStringLiteral("http://localhost:11434/v1/chat/completions") << true;
        QTest::newRow("::1") << QStringLiteral("https://[::1]:8443/v1/chat/completions") << true;
        QTest::newRow("LAN host") << QStringLiteral("http://192.168.1.20:8080/v1/chat/completions") << false;
        QTest::newRow("public host") << QStringLiteral("https://api.openai.com/v1/chat/completions") << false;
        QTest::newRow("look-alike name") << QStringLiteral("http://localhost.example.com/v1/chat/completions") << false;
        QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/v1/chat/completions") << false;
        QTest::newRow("not a URL") << QStringLiteral("local model please") << false;
    }

    void onlyALoopbackEndpointCounts()
    {
        QFETCH(QString, configured);
        QFETCH(bool, accepted);
        ScopedEnvironment url(LocalLanguageModel::urlVariable, envValue(configured));
        const std::optional<QUrl> endpoint = LocalLanguageModel::endpoint();
        QCOMPARE(endpoint.has_value(), accepted);
        // An accepted URL must come back with the same text it was configured with.
        if (accepted)
            QCOMPARE(endpoint->toString(), configured);
    }

    void sendsOneChatRequest_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("named model") << QStringLiteral("llama3.2:3b");
        QTest::newRow("no model named") << QString();
    }

    void sendsOneChatRequest()
    {
        QFETCH(QString, model);
        FakeHttpServer server;
        ScopedEnvironment url(LocalLanguageModel::urlVariable, envValue(server.url(chatPath).toString()));
        ScopedEnvironment name(LocalLanguageModel::modelVariable, envValue(model));
        // The reply keeps leading spaces and trailing newlines, and respond() is expected to
        // return it exactly as sent.
        server.on(QStringLiteral("POST"), chatPath, chatReply(QStringLiteral("  Bonjour Marie,\n\nÀ demain.\n")));

        const auto outcome = awaitTask(LocalLanguageModel(m_network).respond(QStringLiteral("Respond in French.\nBe brief."),
                                                                    QStringLiteral("bonjour marie euh à demain")));

        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, std::optional<QString>(QStringLiteral("  Bonjour Marie,\n\nÀ demain.\n")));
        QCOMPARE(server.requestCount(), 1);
        const FakeHttpServer::Request request = server.lastRequest();
        QCOMPARE(request.method, QStringLiteral("POST"));
        QCOMPARE(request.path, chatPath);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The request body must hold exactly these keys. model is added only when a name is
        // configured, so an empty name sends no model key at all.
        QJsonObject expected{
            {"messages", QJsonArray{
                             QJsonObject{{"role", "system"}, {"content", "Respond in French.\nBe brief."}},
                             QJsonObject{{"role", "user"}, {"content", "bonjour marie euh à demain"}},
                         }},
        };
        if (!model.isEmpty())
            expected.insert("model", model);
        QCOMPARE(request.json().object(), expected);
    }

    void noModelWhenNothingListens()
    {
        // The server is destroyed at the end of the inner block, which leaves a URL whose port
        // nothing listens on.
        QString url;
        {
            FakeHttpServer closed;
            url = closed.url(chatPath).toString();
        }
        ScopedEnvironment variable(LocalLanguageModel::urlVariable, envValue(url));
        const auto outcome = awaitTask(LocalLanguageModel(m_network).respond(QStringLiteral("Respond in English."), QStringLiteral("hi")));
        QVERIFY(!outcome.error);
        // Nothing listening is not an error: the task gives an empty optional, unlike the failures
        // tested below.
        QCOMPARE(*outcome.value, std::optional<QString>());
    }

    void aFailedGenerationThrows_data()
    {
        QTest::addColumn<Response>("reply");
        QTest::newRow("500") << Response::reply(500, "model crashed");
        QTest::newRow("404") << Response::reply(404, "no such route");
        QTest::newRow("not JSON") << Response::reply(200, "hello");
        QTest::newRow("no choices") << Response::json(QJsonObject{{"choices", QJsonArray{}}});
        QTest::newRow("content not text") << Response::json(QJsonObject{
            {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", QJsonValue::Null}}}}}}});
        QTest::newRow("connection dropped") << Response::drop();
        QTest::newRow("slower than the time-out") << Response::neverAnswer();
    }

    void aFailedGenerationThrows()
    {
        QFETCH(Response, reply);
        FakeHttpServer server;
        ScopedEnvironment url(LocalLanguageModel::urlVariable, envValue(server.url(chatPath).toString()));
        server.on(QStringLiteral("POST"), chatPath, reply);

        // A 300 ms time-out keeps the neverAnswer row short. Every row must end in
        // LocalLanguageModelError: HTTP errors, non-JSON bodies, missing choices, non-text content
        // and dropped connections.
        const auto outcome = awaitTask(LocalLanguageModel(m_network, std::chrono::milliseconds(300))
                                           .respond(QStringLiteral("Respond in English."), QStringLiteral("hi")));

        QVERIFY(outcome.errorAs<LocalLanguageModelError>());
        // At least one request must have reached the server, which tells these failures apart from
        // the case where nothing listens.
        QVERIFY(server.requestCount() >= 1);
    }
};

TARNEL_TEST(TstLocalLanguageModel)
#include "tst_locallanguagemodel.moc"
