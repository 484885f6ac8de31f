/*
 * Checks the conversation value types. For message roles, it checks the camel-case text form in
 * both directions and that a role hashes like that text. It also checks that each new message has
 * its own identity, that agent events expose only the payload of their own kind, and the record a
 * tool result becomes. The tests keep no state and build every value inline.
 */
#include "agent/AgentEvent.h"
#include "agent/ConversationMessage.h"
#include "TestRegistry.h"
#include "agent/ToolResult.h"

#include <QSet>
#include <QTest>

using Role = ConversationMessage::Role;
// Lets QTest carry an optional role in a data column; an empty optional marks text that names no
// role.
Q_DECLARE_METATYPE(std::optional<ConversationMessage::Role>)

class TstConversationModel : public QObject
{
    Q_OBJECT

private slots:
    void rolesHaveCamelCaseTextForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<Role>>("role");
        QTest::newRow("system") << "system" << std::optional(Role::System);
        QTest::newRow("user") << "user" << std::optional(Role::User);
        QTest::newRow("assistant") << "assistant" << std::optional(Role::Assistant);
        QTest::newRow("toolCall") << "toolCall" << std::optional(Role::ToolCall);
        QTest::newRow("toolResult") << "toolResult" << std::optional(Role::ToolResult);
        QTest::newRow("nowPlaying") << "nowPlaying" << std::optional(Role::NowPlaying);
        // Parsing is exact: snake case, a capital letter or empty text give no role.
        QTest::newRow("snake case") << "tool_result" << std::optional<Role>();
        QTest::newRow("capital") << "User" << std::optional<Role>();
        QTest::newRow("empty") << "" << std::optional<Role>();
    }

    void rolesHaveCamelCaseTextForms()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<Role>, role);
        QCOMPARE(conversationRoleFromRawValue(text), role);
        // The reverse direction is checked only for rows that name a role.
        if (role)
            QCOMPARE(rawValue(*role), text);
    }

    void rolesHashByTheirTextForm()
    {
        // User appears twice, so six distinct roles must give a set of six.
        const QSet<Role> roles{Role::System, Role::User, Role::Assistant, Role::ToolCall, Role::ToolResult,
                               Role::NowPlaying, Role::User};
        QCOMPARE(roles.size(), 6);
        // A role must hash exactly as its text form does under the same seed.
        QCOMPARE(qHash(Role::ToolCall, 7), qHash(QStringLiteral("toolCall"), 7));
    }

    // Two messages with the same words are two different messages.
    void eachMessageIsItsOwn()
    {
        // Same role and words; equality goes by the id each message gets, while a copy keeps the
        // id and compares equal.
        const ConversationMessage first(Role::User, QStringLiteral("Bonjour"));
        const ConversationMessage second(Role::User, QStringLiteral("Bonjour"));
        QVERIFY(!first.id.isNull());
        QVERIFY(first.id != second.id);
        QVERIFY(!(first == second));
        QVERIFY(first == ConversationMessage(first));
        QVERIFY(first.timestamp.isValid());
        // A new message has a valid timestamp and no image URL.
        QVERIFY(!first.imageURL);
    }

    void eventsCarryTheirPayload()
    {
        const QJsonObject arguments{{QStringLiteral("query"), QStringLiteral("jazz")}, {QStringLiteral("limit"), 3}};
        // Only the accessor for the event's own kind returns a payload; the others return null.
        const AgentEvent call =
            AgentEvent::functionCall(QStringLiteral("fc_1"), QStringLiteral("spotify_search"), arguments, QStringLiteral("call_1"));
        QVERIFY(call.asFunctionCall());
        QVERIFY(!call.asTextDelta() && !call.asRateLimited());
        QCOMPARE(call.asFunctionCall()->arguments, arguments);
        QCOMPARE(call.asFunctionCall()->toolCallId, QStringLiteral("call_1"));
        QCOMPARE(AgentEvent::textDelta(QStringLiteral("Bon")).asTextDelta()->text, QStringLiteral("Bon"));
        // Events of different kinds differ even when they carry the same text.
        QVERIFY(AgentEvent::rateLimited(QStringLiteral("x")) != AgentEvent::textDelta(QStringLiteral("x")));
    }

    void aToolResultBecomesItsRecord()
    {
        const ToolResult result{QStringLiteral("call_9"), QStringLiteral("Volume réglé à 40%")};
        // The record has exactly three keys: the fixed type, the call id and the result text.
        QCOMPARE(result.toRecord(), (QJsonObject{{QStringLiteral("type"), QStringLiteral("function.result")},
                                                 {QStringLiteral("tool_call_id"), QStringLiteral("call_9")},
                                                 {QStringLiteral("result"), QStringLiteral("Volume réglé à 40%")}}));
    }
};

TARNEL_TEST(TstConversationModel)
#include "tst_conversationmodel.moc"
