/*
 * Tests how the agent proxy reads a backend's server-sent event stream, calling streamEvents
 * directly with a hand-made request so no category choice is involved. Each case starts a fresh
 * fake server on the agent path, then compares the described events with the items the proxy
 * stored. read wraps this for a 200 stream; the other tests vary the status code, the transport
 * failures and an unreachable port.
 */
#include "agent/AgentProxy.h"
#include "agent/AgentProxyError.h"
#include "AgentProxyFixtures.h"
#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "skills/SkillManager.h"
#include "dictation/SystemError.h"
#include "MemorySecretStore.h"
#include "TestRegistry.h"
#include "core/KeychainHelper.h"
#include "core/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using Response = FakeHttpServer::Response;
using SseEvent = FakeHttpServer::SseEvent;
using Items = QList<QJsonObject>;
using namespace std::chrono_literals;

// Lets QTest data columns hold a list of stream events.
Q_DECLARE_METATYPE(QList<FakeHttpServer::SseEvent>)

class TstAgentReplyStream : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    SkillManager m_skills{QString()};
    QNetworkAccessManager m_network;

    // Members are built in declaration order, so m_dir already exists when this settings path is
    // built from it.
    UserDefaults m_defaults{m_dir.filePath(QStringLiteral("settings.conf"))};
    KeychainHelper m_keychain{std::make_shared<MemorySecretStore>()};

    // The key is always present and the instructions always absent; the time-out defaults to 10 s
    // and the transport tests pass 300 ms.
    std::unique_ptr<AgentProxy> proxy(std::chrono::milliseconds timeout = 10s)
    {
        AgentProxy::Services services;
        services.keychain = &m_keychain;
        services.openAIKey = [] { return std::optional<QString>(QStringLiteral("sk-test")); };
        services.skills = &m_skills;
        services.defaults = &m_defaults;
        services.network = &m_network;
        services.instructions = [] { return std::optional<QString>(); };
        services.timeout = timeout;
        return std::make_unique<AgentProxy>(services);
    }

    // Fills only the URL, model and category of the request.
    static AgentProxyRequest request(const FakeHttpServer &server)
    {
        AgentProxyRequest request;
        request.url = server.url(agentProxyPath);
        request.model = QStringLiteral("gpt-test");
        request.category = QStringLiteral("general");
        return request;
    }

    // The reply's events, and what it stored, for a stream of 200.
    std::pair<QStringList, Items> read(const Response &answer)
    {
        FakeHttpServer server;
        server.on(QStringLiteral("POST"), agentProxyPath, answer);
        auto client = proxy();
        const TaskOutcome<QList<AgentEvent>> outcome = awaitTask(client->streamEvents(request(server)));
        // A failure is only logged, so the caller still compares what was stored; a failed reply
        // gives an empty event list.
        if (outcome.error)
            qWarning("the reply failed");
        return {describe(outcome.value.value_or(QList<AgentEvent>())), client->conversationMessages()};
    }

private slots:
    void readsTheReplyStream_data()
    {
        QTest::addColumn<QList<SseEvent>>("stream");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<Items>("stored");

        // Empty text pieces give no event; all pieces are joined into one assistant item.
        QTest::newRow("text, completed, empty piece skipped")
            << QList<SseEvent>{textDelta("Bon"), textDelta(""), textDelta("jour"), completed(), done()}
            << QStringList{"text:Bon", "text:jour"} << Items{assistantItem("Bonjour")};
        // The text is stored even without a completed event.
        QTest::newRow("text without completed, stored once at the end")
            << QList<SseEvent>{textDelta("Salut"), done()} << QStringList{"text:Salut"} << Items{assistantItem("Salut")};
        // Text is also stored when the body ends with no [DONE] line.
        QTest::newRow("text, body ends without [DONE]")
            << QList<SseEvent>{textDelta("Fin")} << QStringList{"text:Fin"} << Items{assistantItem("Fin")};

        // Argument pieces are gathered per item id, and calls are emitted and stored in the order
        // their done events arrive, so fc_b comes before fc_a.
        QTest::newRow("two interleaved calls, in the order they complete")
            << QList<SseEvent>{callAdded("fc_a", "notes_create", "call_a"), callAdded("fc_b", "timer_start", "call_b"),
                               argumentsDelta("{\"ti", "fc_a"), argumentsDelta("{\"minutes\":5}", "fc_b"),
                               argumentsDelta("tle\":\"x\"}", "fc_a"), callDone("fc_b"), callDone("fc_a"), completed(),
                               done()}
            << QStringList{"call:fc_b timer_start {\"minutes\":5} call_b",
                           "call:fc_a notes_create {\"title\":\"x\"} call_a"}
            << Items{callItem("fc_b", "call_b", "timer_start", "{\"minutes\":5}"),
                     callItem("fc_a", "call_a", "notes_create", "{\"ti" "tle\":\"x\"}")};

        // A piece without item_id goes to the most recently added call; a piece for an unknown id
        // is dropped.
        QTest::newRow("pieces without item_id go to the latest call, unknown ids are dropped")
            << QList<SseEvent>{callAdded("fc_a", "web_search", "call_a"), argumentsDelta("{\"q\":"),
                               argumentsDelta("\"pluie\"}"), argumentsDelta("junk", "fc_unknown"), callDone("fc_a")}
            << QStringList{"call:fc_a web_search {\"q\":\"pluie\"} call_a"}
            << Items{callItem("fc_a", "call_a", "web_search", "{\"q\":\"pluie\"}")};

        // Arguments that are not a JSON object give {} in the event, even valid JSON like [1],
        // while the stored item keeps the raw text.
        QTest::newRow("bad argument JSON gives no arguments, the raw text is kept")
            << QList<SseEvent>{callAdded("fc_a", "memory", "call_a"), argumentsDelta("{\"q\": oops", "fc_a"),
                               callDone("fc_a"), callAdded("fc_b", "memory", "call_b"), argumentsDelta("[1]", "fc_b"),
                               callDone("fc_b")}
            << QStringList{"call:fc_a memory {} call_a", "call:fc_b memory {} call_b"}
            << Items{callItem("fc_a", "call_a", "memory", "{\"q\": oops"), callItem("fc_b", "call_b", "memory", "[1]")};

        // With only an id, the id also serves as the call id and the name is empty, hence two
        // spaces in the event text.
        QTest::newRow("call without call id or name")
            << QList<SseEvent>{sse({{"type", "response.output_item.added"},
                                    {"item", QJsonObject{{"type", "function_call"}, {"id", "fc_a"}}}}),
                               callDone("fc_a")}
            << QStringList{"call:fc_a  {} fc_a"} << Items{callItem("fc_a", "fc_a", "", "")};

        // Text before a call is emitted, but only the call is stored.
        QTest::newRow("text and a call: only the call is stored")
            << QList<SseEvent>{textDelta("Je regarde."), callAdded("fc_a", "calendar_list", "call_a"),
                               argumentsDelta("{}", "fc_a"), callDone("fc_a"), completed(), done()}
            << QStringList{"text:Je regarde.", "call:fc_a calendar_list {} call_a"}
            << Items{callItem("fc_a", "call_a", "calendar_list", "{}")};

        // Nothing after the [DONE] line is read, neither the text nor the call.
        QTest::newRow("[DONE] then more lines")
            << QList<SseEvent>{textDelta("A"), done(), textDelta("B"), callAdded("fc_a", "memory", "call_a"),
                               callDone("fc_a")}
            << QStringList{"text:A"} << Items{assistantItem("A")};

        // Only lines starting with "data: " including the space count; "data:" without the space,
        // event lines, comments and blank lines are ignored.
        QTest::newRow("only \"data: \" lines count")
            << QList<SseEvent>{SseEvent::raw("data:{\"type\":\"response.output_text.delta\",\"delta\":\"X\"}\n\n"),
                               SseEvent::raw("event: response.output_text.delta\n"), SseEvent::raw(": keep-alive\n\n"),
                               SseEvent::raw("\n\n"), textDelta("Y")}
            << QStringList{"text:Y"} << Items{assistantItem("Y")};

        // Skipped: non-JSON, non-object JSON, a non-string type, a non-string delta, done for an
        // unknown item, an argument piece with no call yet, and an unhandled type.
        QTest::newRow("malformed payloads are skipped")
            << QList<SseEvent>{SseEvent::data("not json"), SseEvent::data("[1,2]"), sse({{"type", 5}}),
                               sse({{"type", "response.output_text.delta"}, {"delta", 3}}), callDone("fc_never"),
                               argumentsDelta("{}"), sse({{"type", "response.created"}}), textDelta("ok")}
            << QStringList{"text:ok"} << Items{assistantItem("ok")};

        // Lines ending in CR LF are accepted, and an event split across two network pieces is put
        // back together before it is read.
        QTest::newRow("carriage returns and an event split across pieces")
            << QList<SseEvent>{SseEvent::raw("data: {\"type\":\"response.output_text.delta\",\"delta\":\"un\"}\r\n\r\n"),
                               SseEvent::raw("data: {\"type\":\"response.output_text"),
                               SseEvent::raw(".delta\",\"delta\":\"deux\"}\n\n", 20)}
            << QStringList{"text:un", "text:deux"} << Items{assistantItem("undeux")};

        // No data line at all: no events and nothing stored.
        QTest::newRow("nothing usable") << QList<SseEvent>{SseEvent::raw(": nothing\n\n")} << QStringList{} << Items{};
    }

    void readsTheReplyStream()
    {
        QFETCH(QList<SseEvent>, stream);
        QFETCH(QStringList, events);
        QFETCH(Items, stored);
        const auto [gotEvents, gotStored] = read(Response::eventStream(stream));
        QCOMPARE(gotEvents, events);
        QCOMPARE(gotStored, stored);
    }

    // 429 and 401 each give one limited event with the shown text, 500 and 201 an HttpError; the
    // body is read in no case, so its call is never stored.
    void statusDecidesBeforeTheBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("events"); // when the reply is not an error
        QTest::addColumn<QString>("error"); // the error's text otherwise
        QTest::newRow("429") << 429 << QStringList{"limited:Limite OpenAI atteinte. Reessaie dans un instant."}
                             << QString();
        QTest::newRow("401") << 401 << QStringList{"limited:Cle invalide. Verifie dans les reglages."} << QString();
        QTest::newRow("500") << 500 << QStringList{} << "Erreur serveur (500)";
        QTest::newRow("201") << 201 << QStringList{} << "Erreur serveur (201)";
    }

    void statusDecidesBeforeTheBody()
    {
        QFETCH(int, status);
        QFETCH(QStringList, events);
        QFETCH(QString, error);
        FakeHttpServer server;
        // A body that would store a call if it were read.
        Response answer = callReply("fc_a", "memory", "call_a", "{}");
        // Only the status changes; the body stays the event stream holding a call.
        answer.status = status;
        server.on(QStringLiteral("POST"), agentProxyPath, answer);
        auto client = proxy();

        const TaskOutcome<QList<AgentEvent>> outcome = awaitTask(client->streamEvents(request(server)));
        if (error.isEmpty()) {
            QVERIFY(!outcome.error);
            QCOMPARE(describe(*outcome.value), events);
        } else {
            const auto thrown = outcome.errorAs<AgentProxyError>();
            QVERIFY(thrown);
            QCOMPARE(thrown->kind(), AgentProxyError::Kind::HttpError);
            QCOMPARE(thrown->description(), error);
        }
        QVERIFY(client->conversationMessages().isEmpty());
    }

    // A drop before the head and a head slower than the time-out both give a Network error with
    // nothing stored; a break after a completed call keeps that call.
    void transportFailuresArePassedOn_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<Items>("stored"); // what stays stored after the failure
        QTest::newRow("dropped before the head") << Response::drop() << Items{};
        QTest::newRow("slow head past the time-out") << Response::reply(200, "data: [DONE]\n").withDelay(10000) << Items{};
        // The connection breaks a moment after the call, as a network does.
        QTest::newRow("stream dropped after a call")
            << Response::eventStream({callAdded("fc_a", "memory", "call_a"), argumentsDelta("{}", "fc_a"),
                                      callDone("fc_a"), later(textDelta("et"), 20)})
                   .truncated()
            << Items{callItem("fc_a", "call_a", "memory", "{}")};
    }

    void transportFailuresArePassedOn()
    {
        QFETCH(Response, answer);
        QFETCH(Items, stored);
        FakeHttpServer server;
        server.on(QStringLiteral("POST"), agentProxyPath, answer);
        auto client = proxy(300ms);

        const TaskOutcome<QList<AgentEvent>> outcome = awaitTask(client->streamEvents(request(server)));
        const auto thrown = outcome.errorAs<SystemError>();
        QVERIFY(thrown);
        QCOMPARE(thrown->kind(), SystemError::Kind::Network);
        QCOMPARE(client->conversationMessages(), stored);
    }

    void noBackendListening()
    {
        FakeHttpServer server;
        AgentProxyRequest stopped = request(server);
        stopped.url.setPort(1); // nothing listens on port 1
        auto client = proxy();
        const TaskOutcome<QList<AgentEvent>> outcome = awaitTask(client->streamEvents(stopped));
        // Only the error's type is checked, not its kind.
        QVERIFY(outcome.errorAs<SystemError>());
    }
};

TARNEL_TEST(TstAgentReplyStream)
#include "tst_agentreplystream.moc"
