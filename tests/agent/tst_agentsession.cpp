#include "AgentSession.h"
#include "FakeAgentSession.h"
#include "TestRegistry.h"

#include <QTest>

using namespace std::chrono_literals;

class TstAgentSession : public QObject
{
    Q_OBJECT

private slots:
    // The owner's assignments reach the callback too, even when the state
    // does not change.
    void everyAssignmentReachesTheCallback()
    {
        FakeTTSManager tts;
        AgentSession session(&tts);
        QList<AgentTurnState> seen;
        session.onStateChange = [&](AgentTurnState state) { seen << state; };

        session.setState(AgentTurnState::Listening);
        session.setState(AgentTurnState::Listening);
        session.setState(AgentTurnState::Thinking);
        QCOMPARE(seen, (QList<AgentTurnState>{AgentTurnState::Listening, AgentTurnState::Listening,
                                              AgentTurnState::Thinking}));
        QCOMPARE(session.state(), AgentTurnState::Thinking);
    }

    void startAndEnd()
    {
        FakeTTSManager tts;
        FakeAgentSession session(&tts, 50ms);
        session.setState(AgentTurnState::Thinking);
        int callbacks = 0;
        session.onStateChange = [&](AgentTurnState state) {
            ++callbacks;
            QCOMPARE(state, AgentTurnState::Idle);
        };
        session.startSession();
        QVERIFY(session.isActive());
        QCOMPARE(AgentSession::current(), &session);
        QCOMPARE(callbacks, 1);

        // Starting an active session changes nothing.
        session.startSession();
        QCOMPARE(callbacks, 1);

        tts.setSpeaking(true);
        session.endSession();
        QVERIFY(!session.isActive());
        QVERIFY(!tts.isSpeaking());
        QCOMPARE(AgentSession::current(), nullptr);
        QCOMPARE(callbacks, 2);
        QCOMPARE(tts.stopCount, 1);
        QVERIFY(session.isExpiryPending());

        // Back before the expiry: the conversation goes on.
        session.startSession();
        QVERIFY(!session.isExpiryPending());

        // Ending again starts the expiry from then; it forgets the conversation once.
        session.endSession();
        session.endSession();
        QCOMPARE(tts.stopCount, 3);
        QTRY_COMPARE(session.expiryCount, 1);
        QVERIFY(!session.isExpiryPending());
    }
};

TARNEL_TEST(TstAgentSession)
#include "tst_agentsession.moc"
