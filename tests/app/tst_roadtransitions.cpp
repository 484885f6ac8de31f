/*
 * Table-driven test of the two roads, dictation and agent mode, seen as state × event → state.
 * Each row builds a fresh Rig, plays setup steps to reach a starting state, and drops what those
 * steps posted. It then plays the row's events and compares both states, the sessions made,
 * whether capture runs, the recordings left on disk, the floating button's words and the
 * notifications posted. Rows that expect a paste also release the one held upload and wait for the
 * clipboard. A last test checks that a turn answered after agent mode was left and reopened
 * changes nothing in the new mode.
 */
#include "dictation/AgentFABState.h"
#include "platform/x11/Clipboard.h"
#include "FakeAgentSession.h"
#include "core/Localization.h"
#include "PrivateXServer.h"
#include "RoadsRig.h"
#include "TestRegistry.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using Response = FakeHttpServer::Response;

namespace {

// Turns an enum value into its key name through Qt's meta-object data, so State must be registered
// with Q_ENUM. For a value with no key, valueToKey gives a null pointer and the result is an empty
// string, which then fails any comparison in the table.
template <class State>
QString nameOf(State state)
{
    return QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(int(state)));
}

// What the floating button shows of the roads, in a word or two.
QString shown(const FABState *button)
{
    // The order sets which state wins: a running agent mode hides processing and recording. In a
    // turn, for example, the button reads "agent listening" and not "processing".
    if (button->isAgentRunning())
        return QStringLiteral("agent ") + rawValue(button->agentState());
    if (button->isProcessing())
        return QStringLiteral("processing");
    return button->isRecording() ? QStringLiteral("recording") : QStringLiteral("idle");
}

// The roads with every upload held until the test answers it, sessions
// whose turns return at once, and a microphone that fails when told.
struct Rig : RoadsRig
{
    // Each session the roads ask for is a FakeAgentSession built on the rig's own TTS and agent
    // services. It is kept in sessions so the test can count the sessions made and check that they
    // ended.
    Rig()
        : RoadsRig([this] {
            auto session = std::make_shared<FakeAgentSession>(&tts, agentServices);
            sessions.push_back(session);
            return session;
        })
    {
        // Holding every upload keeps a finished dictation in Processing until the test answers it.
        // Clearing the clipboard first lets a later paste be seen by comparing its text.
        answerUploads(Response::held());
        Clipboard::setText(QString());
    }

    // One step of a user: "dictation key", "agent key", "escape", "speak
    // <seconds>", "maximum" (the recording's maximum length), "capture
    // fails" (from now on), "input opens late" (from now on, the input's
    // open stays under way), "input fails" (the open under way fails), "no
    // key" (the OpenAI key is removed).
    void act(const QString &step)
    {
        // "speak 0.5" gives mid(6) = "0.5", so 0.5 seconds of audio. A step that matches nothing
        // records a failure through QFAIL, which returns from act.
        if (step == QLatin1String("dictation key"))
            roads->toggleRecording();
        else if (step == QLatin1String("agent key"))
            roads->toggleAgentMode();
        else if (step == QLatin1String("escape"))
            roads->endAgentMode();
        else if (step.startsWith(QLatin1String("speak ")))
            speak(step.mid(6).toDouble());
        else if (step == QLatin1String("maximum"))
            roads->maximumDurationReached();
        else if (step == QLatin1String("capture fails"))
            input->failure = QStringLiteral("no such device");
        else if (step == QLatin1String("input opens late"))
            input->opensLater = true;
        else if (step == QLatin1String("input fails")) {
            // Ends the open left under way by "input opens late" with an error. Without delivering
            // the posted failure here, the roads would not have reacted by the time the row's
            // checks run.
            input->finishOpen(QStringLiteral("no such device"));
            QCoreApplication::sendPostedEvents(); // the failure's crossing to this thread
        }
        else if (step == QLatin1String("no key"))
            services.secrets->items.clear();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
    }

    FakeTTSManager tts;
    FakeAgentServices agentServices;
    // Every session made, in creation order; its size is compared with the row's "sessions"
    // column.
    std::vector<std::shared_ptr<FakeAgentSession>> sessions;
};

} // namespace

// The two roads' transitions, state × event → state, with what each one
// does: the recording, the sessions, the floating button, the user told.
class TstRoadTransitions : public QObject
{
    Q_OBJECT

private slots:
    // Each row streams its ten values in column order. The ordering columns are dictation and
    // agent state names as Q_ENUM keys, the session count, whether input runs, the file count, the
    // button's words, the notifications and the expected paste.
    void transitions_data()
    {
        QTest::addColumn<QStringList>("setup");  // steps to the starting state
        QTest::addColumn<QStringList>("events"); // the steps under test
        QTest::addColumn<QString>("dictation");  // state after
        QTest::addColumn<QString>("agent");      // state after
        QTest::addColumn<int>("sessions");       // sessions made in all
        // Whether the fake input is still running after the events.
        QTest::addColumn<bool>("capturing");
        QTest::addColumn<int>("files");          // recordings on disk
        QTest::addColumn<QString>("button");
        QTest::addColumn<Posted>("told");        // notifications, title and text, in order
        QTest::addColumn<QString>("pasted");     // after the held upload answers "Hello"; empty: not asked

        const QStringList none;
        // Two seconds of speech is long enough to be sent. The rows below show that 1 s is too
        // short and that 0.5 s is ignored as a slip.
        const QStringList dictating{"dictation key", "speak 2"};
        // The second dictation key ends the 2 s recording, and its upload then stays held.
        const QStringList processing{"dictation key", "speak 2", "dictation key"};
        const QStringList waiting{"agent key"};
        // One second of listening is enough for a turn in agent mode, though the same second is
        // too short for dictation.
        const QStringList listening{"agent key", "dictation key", "speak 1"};
        // In a turn, the upload of the 1 s utterance is held, so the turn never returns on its
        // own.
        const QStringList inTurn{"agent key", "dictation key", "speak 1", "dictation key"};
        const QString error = L(QStringLiteral("notif_error"));
        // No notification expected.
        const Posted quiet;
        // The input's own refusal, and a stop before the audio server said
        // anything at all: the user is told which.
        const Posted refused{{error, QStringLiteral("Audio error: no such device")}};
        const Posted unanswered{
            {error, QStringLiteral("Audio error: the audio server cannot be reached (Timeout)")}};
        const Posted tooShort{{QStringLiteral("Tarnel"), L(QStringLiteral("recording_too_short"))}};
        const Posted stoppedAtMaximum{{QStringLiteral("Tarnel"), L(QStringLiteral("recording_auto_stop"))}};
        // The "0.2" argument matches the 0.2 s of speech in the row that uses this message.
        const QPair<QString, QString> utteranceTooShort{
            QStringLiteral("Tarnel Agent"), L(QStringLiteral("agent_recording_too_short")).arg(QStringLiteral("0.2"))};
        const QString hello = QStringLiteral("Hello");
        // Returns a pointer so that each row line can dereference it and stream the values into
        // the new row.
        const auto row = [](const char *name) { return &QTest::newRow(name); };

        // The dictation road.
        *row("idle × dictation key → recording")
            << none << QStringList{"dictation key"} << "Recording" << "Off" << 0 << true << 1 << "recording" << quiet
            << "";
        *row("idle × dictation key, capture fails → idle, told")
            << QStringList{"capture fails"} << QStringList{"dictation key"} << "Idle" << "Off" << 0 << false << 0
            << "idle" << refused << "";
        *row("idle × dictation key, input opening → recording")
            << QStringList{"input opens late"} << QStringList{"dictation key"} << "Recording" << "Off" << 0 << true << 1
            << "recording" << quiet << "";
        *row("recording, input opening × input fails → idle, told")
            << QStringList{"input opens late", "dictation key"} << QStringList{"input fails"} << "Idle" << "Off" << 0
            << false << 0 << "idle" << refused << "";
        *row("recording 2 s, input opening × dictation key → idle, told")
            << QStringList{"input opens late", "dictation key", "speak 2"} << QStringList{"dictation key"} << "Idle"
            << "Off" << 0 << false << 0 << "idle" << unanswered << "";
        *row("recording 0.5 s × dictation key → recording (a slip)")
            << QStringList{"dictation key", "speak 0.5"} << QStringList{"dictation key"} << "Recording" << "Off" << 0
            << true << 1 << "recording" << quiet << "";
        *row("recording 1 s × dictation key → idle, too short")
            << QStringList{"dictation key", "speak 1"} << QStringList{"dictation key"} << "Idle" << "Off" << 0 << false
            << 0 << "idle" << tooShort << "";
        *row("recording 2 s × dictation key → processing")
            << dictating << QStringList{"dictation key"} << "Processing" << "Off" << 0 << false << 1 << "processing"
            << quiet << hello;
        *row("recording × maximum → processing, told")
            << dictating << QStringList{"maximum"} << "Processing" << "Off" << 0 << false << 1 << "processing"
            << stoppedAtMaximum << hello;
        *row("recording × escape → recording")
            << dictating << QStringList{"escape"} << "Recording" << "Off" << 0 << true << 1 << "recording" << quiet
            << "";
        *row("processing × dictation key → processing")
            << processing << QStringList{"dictation key"} << "Processing" << "Off" << 0 << false << 1 << "processing"
            << quiet << hello;
        *row("processing × escape → processing")
            << processing << QStringList{"escape"} << "Processing" << "Off" << 0 << false << 1 << "processing"
            << quiet << hello;

        // The arbiter: a dictation is never lost to agent mode.
        *row("recording × agent key twice → recording, its file kept")
            << dictating << QStringList{"agent key", "agent key"} << "Recording" << "Off" << 0 << true << 1
            << "recording" << quiet << "";
        *row("recording × agent key, dictation key → processing, then pasted")
            << dictating << QStringList{"agent key", "dictation key"} << "Processing" << "Off" << 0 << false << 1
            << "processing" << quiet << hello;
        *row("processing × agent key twice, dictation key → processing, then pasted")
            << processing << QStringList{"agent key", "agent key", "dictation key"} << "Processing" << "Off" << 0
            << false << 1 << "processing" << quiet << hello;

        // Agent mode.
        *row("off × agent key → waiting")
            << none << QStringList{"agent key"} << "Idle" << "Waiting" << 1 << false << 0 << "agent idle" << quiet
            << "";
        *row("off × agent key without a key → off")
            << QStringList{"no key"} << QStringList{"agent key"} << "Idle" << "Off" << 0 << false << 0 << "idle"
            << quiet << "";
        *row("off × escape → off")
            << none << QStringList{"escape"} << "Idle" << "Off" << 0 << false << 0 << "idle" << quiet << "";
        *row("waiting × agent key → off")
            << waiting << QStringList{"agent key"} << "Idle" << "Off" << 1 << false << 0 << "idle" << quiet << "";
        *row("waiting × agent key without a key → off")
            << QStringList{"agent key", "no key"} << QStringList{"agent key"} << "Idle" << "Off" << 1 << false << 0
            << "idle" << quiet << "";
        *row("waiting × escape → off")
            << waiting << QStringList{"escape"} << "Idle" << "Off" << 1 << false << 0 << "idle" << quiet << "";
        *row("waiting × dictation key → listening")
            << waiting << QStringList{"dictation key"} << "Idle" << "Listening" << 1 << true << 1 << "agent listening"
            << quiet << "";
        *row("waiting × dictation key, capture fails → waiting, told, button idle")
            << QStringList{"agent key", "capture fails"} << QStringList{"dictation key"} << "Idle" << "Waiting" << 1
            << false << 0 << "agent idle" << refused << "";
        *row("listening, input opening × input fails → waiting, told, button idle")
            << QStringList{"agent key", "input opens late", "dictation key"} << QStringList{"input fails"} << "Idle"
            << "Waiting" << 1 << false << 0 << "agent idle" << refused << "";
        *row("listening 1 s, input opening × dictation key → waiting, told, button idle")
            << QStringList{"agent key", "input opens late", "dictation key", "speak 1"} << QStringList{"dictation key"}
            << "Idle" << "Waiting" << 1 << false << 0 << "agent idle" << unanswered << "";
        *row("listening 0.5 s × dictation key → listening (a slip)")
            << QStringList{"agent key", "dictation key", "speak 0.5"} << QStringList{"dictation key"} << "Idle"
            << "Listening" << 1 << true << 1 << "agent listening" << quiet << "";
        *row("listening 1 s × dictation key → in a turn")
            << listening << QStringList{"dictation key"} << "Idle" << "InTurn" << 1 << false << 1 << "agent listening"
            << quiet << "";
        *row("listening 0.2 s × maximum → waiting, too short")
            << QStringList{"agent key", "dictation key", "speak 0.2"} << QStringList{"maximum"} << "Idle" << "Waiting"
            << 1 << false << 0 << "agent idle" << Posted{stoppedAtMaximum.first(), utteranceTooShort} << "";
        *row("listening × agent key → off, recording dropped")
            << listening << QStringList{"agent key"} << "Idle" << "Off" << 1 << false << 0 << "idle" << quiet << "";
        *row("listening × escape → off, recording dropped")
            << listening << QStringList{"escape"} << "Idle" << "Off" << 1 << false << 0 << "idle" << quiet << "";
        *row("in a turn × dictation key → in a turn")
            << inTurn << QStringList{"dictation key"} << "Idle" << "InTurn" << 1 << false << 1 << "agent listening"
            << quiet << "";
        *row("in a turn × agent key → off")
            << inTurn << QStringList{"agent key"} << "Idle" << "Off" << 1 << false << 1 << "idle" << quiet << "";
        *row("in a turn × escape → off, then the turn returns into nothing")
            << inTurn << QStringList{"escape"} << "Idle" << "Off" << 1 << false << 1 << "idle" << quiet << "";
        *row("in a turn × escape, agent key → waiting with a new session")
            << inTurn << QStringList{"escape", "agent key"} << "Idle" << "Waiting" << 2 << false << 1 << "agent idle"
            << quiet << "";
    }

    // A fresh Rig per row keeps sessions, files and notifications from leaking between rows.
    void transitions()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, events);
        QFETCH(QString, dictation);
        QFETCH(QString, agent);
        QFETCH(int, sessions);
        QFETCH(bool, capturing);
        QFETCH(int, files);
        QFETCH(QString, button);
        QFETCH(Posted, told);
        QFETCH(QString, pasted);
        Rig rig;
        // The notification service must be ready, or the posted list would not show what the roads
        // told.
        QVERIFY(rig.services.notifications.ready());
        for (const QString &step : std::as_const(setup))
            rig.act(step);
        rig.posted(); // what the setup told is not this row's

        for (const QString &step : std::as_const(events))
            rig.act(step);

        // States are compared by their key names, so a table value that is not a key fails here.
        QCOMPARE(nameOf(rig.dictation()->state()), dictation);
        QCOMPARE(nameOf(rig.agentMode()->state()), agent);
        QCOMPARE(int(rig.sessions.size()), sessions);
        QCOMPARE(rig.input->running, capturing);
        // Counts recording files still on disk. Dropped or too-short recordings must leave none,
        // and a kept dictation or held upload leaves one.
        QCOMPARE(int(recordingsLeft().size()), files);
        QCOMPARE(shown(rig.button()), button);
        QCOMPARE(rig.posted(), told);
        // Agent mode off, its sessions are ended and silent.
        if (agent == QLatin1String("Off")) {
            for (const auto &session : rig.sessions)
                QVERIFY(!session->isActive());
        }

        // Every row that asks for a paste made no session and ends in Processing with exactly one
        // upload held. Releasing it with {"text": "Hello"} must put that text on the clipboard.
        // The roads must then settle, and still no session may exist.
        if (!pasted.isEmpty()) {
            QTRY_COMPARE(rig.services.server.heldCount(), 1);
            QVERIFY(rig.services.server.release(Response::json(QJsonObject{{"text", pasted}})));
            QTRY_COMPARE(Clipboard::text(), pasted);
            QTRY_VERIFY(rig.settled());
            QVERIFY(rig.sessions.empty());
        }
    }

    // A turn that was let go of returns into nothing: it neither changes
    // the agent mode running now nor ends it.
    void lateTurnChangesNothing()
    {
        // The steps enter agent mode, listen 1 s and end it, which holds the turn's upload. Escape
        // then lets that turn go, and the agent key opens a second session while the first turn is
        // still out.
        Rig rig;
        for (const char *step : {"agent key", "dictation key", "speak 1", "dictation key", "escape", "agent key"})
            rig.act(QString::fromLatin1(step));
        QTRY_COMPARE(rig.services.server.heldCount(), 1);
        // The turn counter before the late answer. It must not move when that answer arrives.
        const quint64 turns = rig.agentMode()->turn();

        // Answers the abandoned turn. Its text must not reach either session.
        QVERIFY(rig.services.server.release(Response::json(QJsonObject{{"text", "late"}})));
        // The late answer's recording is removed once it is handled, so an empty list shows the
        // answer has come back.
        QTRY_COMPARE(recordingsLeft(), QStringList());

        // The reopened mode stays Waiting, with its turn count unchanged and no utterance sent to
        // either session.
        QCOMPARE(rig.agentMode()->state(), AgentModeController::State::Waiting);
        QCOMPARE(rig.agentMode()->turn(), turns);
        QVERIFY(rig.sessions[0]->utterances.isEmpty());
        QVERIFY(rig.sessions[1]->utterances.isEmpty());
        QCOMPARE(shown(rig.button()), QStringLiteral("agent idle"));
    }
};

// Registers the class with the test registry in kPrivateDesktopGroup. The moc include that follows
// supplies the Q_OBJECT code for a class defined in this .cpp file.
TARNEL_TEST_IN_GROUP(TstRoadTransitions, kPrivateDesktopGroup)
#include "tst_roadtransitions.moc"
