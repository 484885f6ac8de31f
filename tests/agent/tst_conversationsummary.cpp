/*
 * Checks summarizeConversation and agentUserId against a fake agent-proxy server that streams
 * server-sent events. For each test function and data row, init makes a fresh settings file,
 * database and server in one temporary folder. services() bundles them with a fixed clock and a 2
 * s time-out. The expected summary joins the text of the counted delta events before done, and it
 * is stored as one context memory stamped with the clock's time. Other tests check the exact
 * request, that nothing is stored when no summary comes back, and that the user id is made once
 * and kept.
 */
#include "AgentProxyFixtures.h"
#include "AwaitTask.h"
#include "agent/ConversationSummary.h"
#include "core/DatabaseManager.h"
#include "FakeHttpServer.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QNetworkAccessManager>
#include <QTest>

using Response = FakeHttpServer::Response;
using SseEvent = FakeHttpServer::SseEvent;
using Role = ConversationMessage::Role;
using namespace std::chrono_literals;

namespace {

// Fixed clock; the stored memory shows it to the minute, as [2025-10-09 10:40], without the
// seconds.
const QDateTime summaryTime(QDate(2025, 10, 9), QTime(10, 40, 59));

// One streamed event; the default type is the one whose content counts toward the summary.
SseEvent summaryPiece(const QJsonValue &content, const QString &type = QStringLiteral("message.output.delta"))
{
    return sse({{"type", type}, {"content", content}});
}

// Every role appears, but only user and assistant lines reach the prompt, including the empty user
// message.
QList<ConversationMessage> exchange()
{
    return {ConversationMessage(Role::System, "Tu es Tarnel."),
            ConversationMessage(Role::User, "Réserve une table pour deux"),
            ConversationMessage(Role::ToolCall, "reservation"),
            ConversationMessage(Role::ToolResult, "ok"),
            ConversationMessage(Role::Assistant, "C'est fait."),
            ConversationMessage(Role::NowPlaying, "Jazz"),
            ConversationMessage(Role::User, "")};
}

} // namespace

// Lets a message list be a QTest data column.
Q_DECLARE_METATYPE(QList<ConversationMessage>)

class TstConversationSummary : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<FakeHttpServer> m_server;
    QNetworkAccessManager m_network;

    // Points the services at the current fixtures; backendBase reads the server's URL on each
    // call, and a database passed in replaces the fixture one.
    ConversationSummary::Services services(DatabaseManager *database = nullptr)
    {
        ConversationSummary::Services s;
        s.backendBase = [server = m_server.get()] { return server->baseUrl(); };
        s.defaults = m_defaults.get();
        s.network = &m_network;
        s.database = database ? database : m_database.get();
        s.clock = [] { return summaryTime; };
        s.timeout = 2s;
        return s;
    }

    QList<DatabaseManager::CategoryMemory> contextMemories() const
    {
        return m_database->memories(QStringLiteral("context"), 10);
    }

private slots:
    void init()
    {
        // Naming files after the function and data tag gives each run and row empty settings and
        // an empty database.
        const QString name = QString::fromLatin1(QTest::currentTestFunction()) + QString::fromLatin1(QTest::currentDataTag());
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(name + QStringLiteral(".conf")));
        m_database = std::make_unique<DatabaseManager>(m_dir.filePath(name));
        QVERIFY(m_database->isOpen());
        m_server = std::make_unique<FakeHttpServer>();
    }

    void summarisesAndKeepsAMemory()
    {
        QList<ConversationMessage> history = exchange();
        // 250 characters, one of them written with a combining accent.
        history << ConversationMessage(Role::Assistant, QString(198, QLatin1Char('a')) + QStringLiteral("e\u0301")
                                                            + QString(51, QLatin1Char('b')));
        // The stream mixes in events that must not count: a number as content, another event type,
        // a raw line and a piece after done; only the two text pieces make up the summary.
        m_server->on(QStringLiteral("POST"), agentProxyPath,
                     Response::eventStream({summaryPiece("L'utilisateur a réservé "), summaryPiece(3),
                                            summaryPiece("ignoré", "response.output_text.delta"),
                                            SseEvent::raw("data:{\"type\":\"message.output.delta\",\"content\":\"x\"}\n"),
                                            summaryPiece("une table."), done(), summaryPiece(" Et après.")}));

        QCoro::waitFor(ConversationSummary::summarizeConversation(history, services()));

        QCOMPARE(m_server->requestCount(), 1);
        const FakeHttpServer::Request request = m_server->lastRequest();
        QCOMPARE(request.method, QStringLiteral("POST"));
        QCOMPARE(request.path, agentProxyPath);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        const QByteArray userId = request.header("x-app-user-id");
        // The user id header must be an upper-case UUID, and the same value must be saved under
        // agent_user_id.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(QString::fromLatin1(userId))
                    .hasMatch());
        QCOMPARE(m_defaults->stringValue(QStringLiteral("agent_user_id")), std::optional<QString>(userId));
        // No credential header reaches the proxy.
        for (const char *credential : {"Authorization", "x-app-key", "x-openai-key"})
            QVERIFY(!request.hasHeader(credential));

        // The last assistant message is cut to 200 characters: 198 a's, the e with its combining
        // accent counted as one, and a single b.
        const QString expectedInputs =
            QStringLiteral("Resume cette conversation en 2-3 phrases. Garde uniquement les informations importantes "
                           "(decisions, preferences, evenements, actions effectuees). Pas de blabla, juste les faits.\n\n"
                           "Conversation:\n"
                           "user: Réserve une table pour deux\nassistant: C'est fait.\nuser: \nassistant: ")
            + QString(198, QLatin1Char('a')) + QStringLiteral("e\u0301b");
        // The body has exactly three fields: action start, the prompt as inputs, and language fr.
        QCOMPARE(request.json().object(),
                 (QJsonObject{{"action", "start"}, {"inputs", expectedInputs}, {"language", "fr"}}));

        const auto memories = contextMemories();
        QCOMPARE(memories.size(), 1);
        // The summary is stored once, prefixed with the clock's time to the minute.
        QCOMPARE(memories.at(0).content, QStringLiteral("[2025-10-09 10:40] L'utilisateur a réservé une table."));
    }

    // Every row must leave the context memories empty; requests only says whether the server
    // should be reached at all.
    void nothingIsSavedWhenThereIsNoSummary_data()
    {
        QTest::addColumn<QList<ConversationMessage>>("history");
        QTest::addColumn<Response>("answer");
        QTest::addColumn<int>("requests");
        const Response good = Response::eventStream({summaryPiece("Résumé."), done()});
        // A history with only system and tool-result messages sends no request.
        QTest::newRow("nothing to summarise")
            << QList<ConversationMessage>{ConversationMessage(Role::System, "s"), ConversationMessage(Role::ToolResult, "r")}
            << good << 0;
        QTest::newRow("status 500") << exchange() << Response::reply(500, "data: {\"type\":\"message.output.delta\",\"content\":\"x\"}\n") << 1;
        // A valid-looking stream under a success status other than 200 is still not saved.
        QTest::newRow("status 201") << exchange() << Response::reply(201, "data: {\"type\":\"message.output.delta\",\"content\":\"x\"}\n") << 1;
        QTest::newRow("no summary text") << exchange() << Response::eventStream({summaryPiece(""), done()}) << 1;
        // A content byte that is not valid UTF-8 yields no summary.
        QTest::newRow("not UTF-8") << exchange()
                                   << Response::reply(200, "data: {\"type\":\"message.output.delta\",\"content\":\"\xff\"}\n")
                                   << 1;
        QTest::newRow("connection dropped") << exchange() << Response::drop() << 1;
        QTest::newRow("past the time-out") << exchange() << Response::neverAnswer() << 1;
    }

    void nothingIsSavedWhenThereIsNoSummary()
    {
        QFETCH(QList<ConversationMessage>, history);
        QFETCH(Response, answer);
        QFETCH(int, requests);
        m_server->on(QStringLiteral("POST"), agentProxyPath, answer);
        ConversationSummary::Services s = services();
        // A shorter time-out keeps the never-answering row quick.
        s.timeout = 200ms;
        QCoro::waitFor(ConversationSummary::summarizeConversation(history, s));
        // Compares only whether any request was made, not how many.
        QCOMPARE(m_server->requestCount() > 0, requests > 0);
        QVERIFY(contextMemories().isEmpty());
    }

    void aClosedStoreDropsTheSummary()
    {
        // A plain file where the database folder should be, so the store cannot open.
        QFile blocker(m_dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DatabaseManager closed(blocker.fileName() + QStringLiteral("/db"));
        QVERIFY(!closed.isOpen());
        m_server->on(QStringLiteral("POST"), agentProxyPath, Response::eventStream({summaryPiece("Résumé."), done()}));
        QCoro::waitFor(ConversationSummary::summarizeConversation(exchange(), services(&closed)));
        // The request is still made although the store is closed.
        QCOMPARE(m_server->requestCount(), 1);
    }

    void theUserIdIsMadeOnceAndKept()
    {
        const QString first = ConversationSummary::agentUserId(*m_defaults);
        // The id is upper case and parses as a UUID.
        QCOMPARE(first, first.toUpper());
        QVERIFY(!QUuid::fromString(first).isNull());
        QCOMPARE(ConversationSummary::agentUserId(*m_defaults), first);
        // Writes the id to its file so that a second UserDefaults on the same file reads it back.
        m_defaults->sync();
        UserDefaults reopened(m_dir.filePath(QStringLiteral("theUserIdIsMadeOnceAndKept.conf")));
        QCOMPARE(ConversationSummary::agentUserId(reopened), first);

        // A stored id is used as it is, even an empty one.
        m_defaults->setValue(QStringLiteral("agent_user_id"), QString());
        QCOMPARE(ConversationSummary::agentUserId(*m_defaults), QString());
    }
};

TARNEL_TEST(TstConversationSummary)
#include "tst_conversationsummary.moc"
