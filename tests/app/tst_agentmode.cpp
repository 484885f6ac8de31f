#include "dictation/AgentFABState.h"
#include "core/TextLanguage.h"
#include "agent/AgentSession.h"
#include "agent/AgentTurnState.h"
#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "app/HotKeyController.h"
#include "dictation/AudioLevelIndicatorController.h"
#include "dictation/AudioLevelIndicatorState.h"
#include "DictationSupport.h"
#include "dictation/FABController.h"
#include "dictation/FABState.h"
#include "FakeAgentSession.h"
#include "FakeAudioInput.h"
#include "FakeSpeechManager.h"
#include "core/Localization.h"
#include "PrivateXServer.h"
#include "app/Roads.h"
#include "RoadsRig.h"
#include "dictation/SpeechKeeper.h"
#include "dictation/SpeechManager.h"
#include "core/StandardColors.h"
#include "TestRegistry.h"
#include "platform/x11/X11Connection.h"
#include "XTestKeyboard.h"

#include <QCoro/QCoroSignal>

#include <QKeyEvent>
#include <QMutex>
#include <QWaitCondition>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cmath>
#include <memory>
#include <vector>

using Response = FakeHttpServer::Response;

Q_DECLARE_METATYPE(AgentTurnState)
Q_DECLARE_METATYPE(AgentFABState)

namespace {

// Lets a test decide when each session's turn returns.
class TurnGate : public QObject
{
    Q_OBJECT
signals:
    void opened(int session);
};

struct Rig;
QCoro::Task<void> scriptedTurn(Rig *rig, FakeAgentSession &session);

// The roads with sessions that the test scripts (or, with `fakeSessions`
// false, the app's own).
struct Rig : RoadsRig
{
    explicit Rig(bool fakeSessions = true)
        : RoadsRig(fakeSessions ? std::function<std::shared_ptr<AgentSession>()>([this] {
              auto session = std::make_shared<FakeAgentSession>(&tts, agentServices);
              session->turn = [this](FakeAgentSession &s, QString) { return scriptedTurn(this, s); };
              sessions.push_back(session);
              return session;
          })
                                : std::function<std::shared_ptr<AgentSession>()>())
    {
        now = 0.0;
    }

    AgentModeController::State state() const { return agentMode()->state(); }
    bool isOn() const { return agentMode()->isOn(); }
    bool inTurn() const { return state() == AgentModeController::State::InTurn; }

    // One utterance of `seconds`, started and stopped with the dictation
    // toggle; a short one is stopped as the maximum duration would.
    void utter(double seconds)
    {
        roads->toggleRecording();
        QCOMPARE(state(), AgentModeController::State::Listening);
        QCOMPARE(agentMode()->session()->state(), AgentTurnState::Listening);
        speak(seconds);
        if (seconds >= DictationController::kMinimumStopDuration)
            roads->toggleRecording();
        else
            agentMode()->stopListening();
        QVERIFY(state() != AgentModeController::State::Listening);
    }

    // Lets session `index`'s turn return, asking to stop when `stop` is set.
    void finishTurn(int index, bool stop = false)
    {
        if (stop)
            stopRequests.push_back(index);
        emit gate.opened(index);
        QTRY_VERIFY(std::find(returned.begin(), returned.end(), index) != returned.end());
    }

    int indexOf(const FakeAgentSession &session) const
    {
        for (size_t i = 0; i < sessions.size(); ++i) {
            if (sessions[i].get() == &session)
                return int(i);
        }
        return -1;
    }

    FakeTTSManager tts;
    FakeAgentServices agentServices;
    std::vector<std::shared_ptr<FakeAgentSession>> sessions;
    TurnGate gate;
    std::vector<int> stopRequests;
    std::vector<int> returned;
};

// A turn speaks until the test lets it return; it then reports one more
// state, as a turn finishing its last action would, and asks to stop when
// the test says so.
QCoro::Task<void> scriptedTurn(Rig *rig, FakeAgentSession &session)
{
    const int index = rig->indexOf(session);
    session.setState(AgentTurnState::Speaking);
    while (co_await qCoro(&rig->gate, &TurnGate::opened) != index) {
    }
    session.setState(AgentTurnState::Action);
    if (std::find(rig->stopRequests.begin(), rig->stopRequests.end(), index) != rig->stopRequests.end())
        session.setShouldStop(true);
    rig->returned.push_back(index);
}

} // namespace

// A keyring that holds every read until the test lets it answer.
struct GatedSecretStore : MemorySecretStore
{
    ReadResult readItem(const QString &account) override
    {
        {
            QMutexLocker lock(&mutex);
            while (!open)
                opened.wait(&mutex);
        }
        return MemorySecretStore::readItem(account);
    }

    void letAnswer()
    {
        QMutexLocker lock(&mutex);
        open = true;
        opened.wakeAll();
    }

    QMutex mutex;
    QWaitCondition opened;
    bool open = false;
};

class TstAgentMode : public QObject
{
    Q_OBJECT

private slots:
    // The agent key asks the keyring without waiting on it; a second press
    // or Escape while it is asked calls the start off for good.
    void startWaitsOnTheKeyring_data()
    {
        QTest::addColumn<QString>("meanwhile"); // "", "agent key", "escape"
        QTest::addColumn<bool>("on");
        QTest::newRow("answered") << "" << true;
        QTest::newRow("pressed again") << "agent key" << false;
        QTest::newRow("escape") << "escape" << false;
    }

    void startWaitsOnTheKeyring()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, on);
        auto store = std::make_shared<GatedSecretStore>();
        store->items.insert(QStringLiteral("openai_api_key"), "sk-test");
        KeychainHelper keychain(store);
        const auto restore = qScopeGuard([&store] { store->letAnswer(); });
        FakeTTSManager tts;
        FakeAgentServices agentServices;
        int sessions = 0;
        AgentModeController::Parts parts;
        parts.keychain = &keychain;
        parts.makeSession = [&] {
            ++sessions;
            return std::make_shared<FakeAgentSession>(&tts, agentServices);
        };
        AgentModeController agent(parts);
        QSignalSpy settings(&agent, &AgentModeController::settingsRequested);

        agent.toggle();
        QVERIFY(agent.isStarting());
        QVERIFY(!agent.isOn());
        if (meanwhile == QLatin1String("agent key"))
            agent.toggle();
        else if (meanwhile == QLatin1String("escape"))
            agent.stop();
        QCOMPARE(agent.isStarting(), meanwhile.isEmpty());

        store->letAnswer();
        // The keyring answers in order: once a later read is back, so is
        // the start's.
        QCoro::waitFor(keychain.readAsync(QStringLiteral("openai_api_key")));
        QTRY_COMPARE(agent.isOn(), on);
        QVERIFY(!agent.isStarting());
        QCOMPARE(sessions, on ? 1 : 0);
        QCOMPARE(settings.count(), 0);
        agent.stop();
    }

    void withoutKeyTheSettingsOpen()
    {
        Rig rig;
        rig.services.secrets->items.clear();
        QSignalSpy settings(rig.agentMode(), &AgentModeController::settingsRequested);
        rig.roads->toggleAgentMode();
        QCOMPARE(settings.count(), 1);
        QVERIFY(!rig.isOn());
        QVERIFY(!rig.agentMode()->session());
        QVERIFY(rig.sessions.empty());
    }

    // The toggle and Escape end agent mode at once; an utterance being
    // recorded is dropped with its file.
    void stopEndsAgentMode_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<bool>("listening");
        QTest::newRow("toggle while waiting") << false << false;
        QTest::newRow("toggle while listening") << false << true;
        QTest::newRow("escape while listening") << true << true;
    }

    void stopEndsAgentMode()
    {
        QFETCH(bool, byEscape);
        QFETCH(bool, listening);
        Rig rig;
        QVERIFY(rig.services.notifications.ready());

        rig.roads->toggleAgentMode();
        QCOMPARE(rig.state(), AgentModeController::State::Waiting);
        QCOMPARE(rig.sessions.size(), size_t(1));
        FakeAgentSession &session = *rig.sessions[0];
        QCOMPARE(rig.agentMode()->session(), &session);
        QCOMPARE(session.startCount, 1);
        QVERIFY(session.isActive());
        QVERIFY(rig.button()->isAgentRunning());
        QCOMPARE(rig.button()->agentState(), AgentFABState::Idle);
        QCOMPARE(rig.button()->imageName(), QStringLiteral("agent_sleeping"));
        QVERIFY(!rig.levelState()->isVisible());

        if (listening) {
            rig.roads->toggleRecording();
            rig.speak(0.5);
            QCOMPARE(recordingsLeft().size(), 1);
            QCOMPARE(rig.button()->agentState(), AgentFABState::Listening);
            QCOMPARE(rig.statusIconColor(), TrayController::kRecordingIconColor);
        }

        if (byEscape)
            rig.roads->endAgentMode();
        else
            rig.roads->toggleAgentMode();
        QVERIFY(!rig.isOn());
        QVERIFY(!rig.agentMode()->session());
        QCOMPARE(session.endCount, 1);
        QVERIFY(!session.isActive());
        QCOMPARE(rig.tts.stopCount, 2); // by the controller, and by the ending session
        QVERIFY(!rig.input->running);
        QCOMPARE(recordingsLeft(), QStringList());
        QCOMPARE(rig.appContext.settings().value(QStringLiteral("fab_agent_mode")), QVariant(false));
        QVERIFY(!rig.button()->isAgentRunning());
        QVERIFY(!rig.button()->isRecording() && !rig.button()->isProcessing() && !rig.button()->isAgentMode());
        QCOMPARE(rig.button()->agentState(), AgentFABState::Idle);
        QCOMPARE(rig.button()->imageName(), QStringLiteral("dictee_sleeping"));
        QCOMPARE(rig.statusIconColor(), TrayController::kIdleIconColor);
        QVERIFY(!rig.levelState()->isVisible());
        QCOMPARE(rig.posted(), Posted());

        // Switched on again, agent mode has a conversation of its own.
        rig.roads->toggleAgentMode();
        QCOMPARE(rig.sessions.size(), size_t(2));
        QCOMPARE(rig.agentMode()->session(), rig.sessions[1].get());
        QVERIFY(rig.sessions[1]->isActive());
    }

    // Escape, typed in one of Tarnel's windows or in another application,
    // ends agent mode; the keys typed elsewhere reach Tarnel only while agent
    // mode runs, whichever way it ends. Through the launched app.
    void escapeEndsAgentMode()
    {
        DictationServices services;
        AppContext appContext(services.secrets);
        useDictationSettings(appContext.settings());
        auto input = std::make_shared<FakeAudioInput::Control>();
        FakeTTSManager tts;
        FakeAgentServices agentServices;
        AppDelegate::Factories factories;
        factories.speechManager = fakeSpeechManagerFactory(input, [] { return 0.0; });
        factories.agentSession = [&] { return std::make_shared<FakeAgentSession>(&tts, agentServices); };
        AppDelegate delegate(appContext, factories);
        delegate.applicationDidFinishLaunching();
        AgentModeController *agentMode = delegate.roads()->agentMode();
        const auto everyKeyReachesTarnel = [] {
            return XTestKeyboard::rootKeyEventsSelected(X11Connection::display());
        };
        QVERIFY(!everyKeyReachesTarnel());

        // In Tarnel's own window: agent mode ends, the window never sees it.
        struct KeyWindow : QWindow
        {
            QList<int> keys;
            void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
        } window;
        window.show();
        delegate.roads()->toggleAgentMode();
        QTRY_VERIFY(everyKeyReachesTarnel());
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!agentMode->isOn());
        QVERIFY(window.keys.isEmpty());
        QVERIFY(!everyKeyReachesTarnel());
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(window.keys, QList<int>{Qt::Key_Escape});
        window.hide();

        // In another application.
        delegate.roads()->toggleAgentMode();
        QTRY_VERIFY(everyKeyReachesTarnel());
        QTRY_VERIFY(!QGuiApplication::focusWindow());
        XSync(X11Connection::display(), False);
        QVERIFY(XTestKeyboard::typeChord({XK_Escape}));
        QTRY_VERIFY(!agentMode->isOn());
        QVERIFY(!everyKeyReachesTarnel());

        delegate.roads()->toggleAgentMode();
        QTRY_VERIFY(everyKeyReachesTarnel());
        delegate.roads()->toggleAgentMode();
        QVERIFY(!agentMode->isOn());
        QVERIFY(!everyKeyReachesTarnel());
    }

    // The floating button shows the session's state as it changes.
    void buttonFollowsSession_data()
    {
        QTest::addColumn<AgentTurnState>("state");
        QTest::addColumn<AgentFABState>("shown");
        QTest::addColumn<QString>("image");
        QTest::newRow("idle") << AgentTurnState::Idle << AgentFABState::Idle << "agent_sleeping";
        QTest::newRow("listening") << AgentTurnState::Listening << AgentFABState::Listening << "agent_listening";
        QTest::newRow("transcribing") << AgentTurnState::Transcribing << AgentFABState::Processing
                                      << "agent_processing";
        QTest::newRow("thinking") << AgentTurnState::Thinking << AgentFABState::Processing << "agent_processing";
        QTest::newRow("speaking") << AgentTurnState::Speaking << AgentFABState::Speaking << "agent_speaking";
        QTest::newRow("action") << AgentTurnState::Action << AgentFABState::Processing << "agent_processing";
    }

    void buttonFollowsSession()
    {
        QFETCH(AgentTurnState, state);
        QFETCH(AgentFABState, shown);
        QFETCH(QString, image);
        Rig rig;
        rig.roads->toggleAgentMode();
        QVERIFY(rig.button()->isAgentRunning());
        // Start from a state that differs from every row's.
        rig.button()->setAgentState(shown == AgentFABState::Speaking ? AgentFABState::Idle : AgentFABState::Speaking);

        rig.agentMode()->session()->setState(state);
        QCOMPARE(rig.button()->agentState(), shown);
        QCOMPARE(rig.button()->imageName(), image);
    }

    // In agent mode a recording is an utterance: the panel listens in green,
    // the session and the button listen, the button keeps the agent's look.
    void utteranceStarts()
    {
        Rig rig;
        rig.appContext.settings().setValue(QStringLiteral("fab_agent_mode"), true);
        rig.roads->toggleAgentMode();

        rig.roads->toggleRecording();
        QCOMPARE(rig.state(), AgentModeController::State::Listening);
        QVERIFY(rig.input->running);
        QCOMPARE(rig.agentMode()->session()->state(), AgentTurnState::Listening);
        QCOMPARE(rig.button()->agentState(), AgentFABState::Listening);
        QCOMPARE(rig.levelState()->status(), L("status_recording"));
        QCOMPARE(rig.levelState()->statusColor(), StandardColors::green);
        QVERIFY(rig.levelState()->isVisible());
        QCOMPARE(rig.appContext.settings().value(QStringLiteral("fab_agent_mode")), QVariant(true));
        QVERIFY(rig.dictation()->isIdle());
    }

    // An utterance that is too short, cannot be transcribed or holds no
    // words is dropped with a notification; agent mode waits for the next.
    void droppedUtterances_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<Response>("answer");
        QTest::addColumn<int>("uploads");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<AgentTurnState>("sessionState");
        QTest::addColumn<QString>("language");
        QTest::newRow("0.2 s") << 0.2 << Response::json(QJsonObject{{"text", "bonjour"}}) << 0 << "Tarnel Agent"
                               << "Enregistrement trop court (0.2s)" << AgentTurnState::Listening << "fr";
        QTest::newRow("transcription error") << 1.0 << Response::reply(500, "{}") << 1 << "Tarnel"
                                             << "Erreur de transcription" << AgentTurnState::Idle << "fr";
        QTest::newRow("blank transcript") << 1.0 << Response::json(QJsonObject{{"text", " \n\t "}}) << 1
                                          << "Tarnel" << "Pas de texte détecté" << AgentTurnState::Idle << "fr";
        QTest::newRow("0.2 s, en") << 0.2 << Response::json(QJsonObject{{"text", "hello"}}) << 0 << "Tarnel Agent"
                                   << "Recording too short (0.2s)" << AgentTurnState::Listening << "en";
        QTest::newRow("transcription error, en") << 1.0 << Response::reply(500, "{}") << 1 << "Tarnel"
                                                 << "Transcription error" << AgentTurnState::Idle << "en";
        QTest::newRow("blank transcript, en") << 1.0 << Response::json(QJsonObject{{"text", " \n\t "}}) << 1
                                              << "Tarnel" << "No text detected" << AgentTurnState::Idle << "en";
    }

    void droppedUtterances()
    {
        QFETCH(double, seconds);
        QFETCH(Response, answer);
        QFETCH(int, uploads);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(AgentTurnState, sessionState);
        QFETCH(QString, language);
        Rig rig;
        TextLanguage::setAppLanguage(language);
        const auto restoreLanguage = qScopeGuard([] { TextLanguage::setAppLanguage(std::nullopt); });
        QVERIFY(rig.services.notifications.ready());
        rig.answerUploads(answer);
        rig.roads->toggleAgentMode();

        rig.utter(seconds);
        QTRY_COMPARE(rig.state(), AgentModeController::State::Waiting);
        QCOMPARE(rig.posted(), (Posted{{title, body}}));
        QCOMPARE(rig.services.server.requestCount(), uploads);
        QCOMPARE(recordingsLeft(), QStringList());
        QVERIFY(rig.sessions[0]->utterances.isEmpty());
        QCOMPARE(rig.sessions[0]->state(), sessionState);
        QCOMPARE(rig.levelState()->status(), L(QStringLiteral("agent_mode_ready")));
        QCOMPARE(rig.levelState()->statusColor(), StandardColors::blue);
        QVERIFY(!rig.levelState()->isProcessing());
        QVERIFY(!rig.levelState()->isVisible());
        QVERIFY(!rig.button()->isRecording());
        QCOMPARE(rig.button()->agentState(), AgentFABState::Idle);

        // The next utterance can begin.
        rig.roads->toggleRecording();
        QCOMPARE(rig.state(), AgentModeController::State::Listening);
    }

    // A full disk drops the utterance at once with the reason, and agent
    // mode waits for the next; a failed dictation kept from before is not
    // retried while agent mode is on, where its text would go to the agent.
    void fullDiskDropsTheUtterance()
    {
        Rig rig;
        TextLanguage::setAppLanguage(QStringLiteral("en"));
        const auto restoreLanguage = qScopeGuard([] { TextLanguage::setAppLanguage(std::nullopt); });
        QVERIFY(rig.services.notifications.ready());
        rig.answerUploads(Response::reply(500, "{}"));
        rig.roads->toggleRecording();
        rig.speak(2.0);
        rig.roads->toggleRecording();
        QTRY_VERIFY(rig.settled());
        QVERIFY(rig.dictation()->hasFailedRecording());
        QCOMPARE(rig.services.server.requestCount(), 1);
        QCOMPARE(rig.posted().size(), 1);
        rig.roads->toggleAgentMode();

        rig.roads->retryFailedDictation();
        QVERIFY(rig.dictation()->isIdle());
        *rig.diskRoom = AudioInput::kFramesPerBuffer * 2;
        rig.roads->toggleRecording();
        QCOMPARE(rig.state(), AgentModeController::State::Listening);
        rig.speak(2.0);

        QTRY_COMPARE(rig.state(), AgentModeController::State::Waiting);
        QVERIFY(!rig.input->running);
        QCOMPARE(rig.posted(), (Posted{{L(QStringLiteral("notif_error")),
                                        QStringLiteral("Audio error: Cannot write audio file: No space left on device")}}));
        QCOMPARE(rig.services.server.requestCount(), 1);
        QCOMPARE(recordingsLeft(), QStringList());
        QVERIFY(rig.sessions[0]->utterances.isEmpty());
        QCOMPARE(rig.sessions[0]->state(), AgentTurnState::Idle);
        QVERIFY(!rig.button()->isRecording());
        QVERIFY(rig.dictation()->hasFailedRecording());
    }

    // A turn gets the transcript with the vocabulary applied, untrimmed;
    // while it runs the dictation toggle is ignored. Agent mode then waits
    // for the next utterance, or ends when the session asks to stop.
    void turnEnds_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("session goes on") << false;
        QTest::newRow("session asks to stop") << true;
    }

    void turnEnds()
    {
        QFETCH(bool, stop);
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        rig.services.transcribeAs(QStringLiteral(" bonjour wurld "));
        rig.roads->toggleAgentMode();
        FakeAgentSession &session = *rig.sessions[0];

        rig.utter(1.0);
        QTRY_COMPARE(session.utterances, QStringList{QStringLiteral(" bonjour world ")});
        QVERIFY(rig.inTurn());
        QCOMPARE(rig.levelState()->status(), L(QStringLiteral("agent_thinking")));
        QCOMPARE(rig.levelState()->statusColor(), StandardColors::orange);
        QVERIFY(rig.levelState()->isProcessing());
        QCOMPARE(rig.button()->agentState(), AgentFABState::Speaking);
        QCOMPARE(recordingsLeft(), QStringList());
        rig.roads->toggleRecording();
        QVERIFY(rig.inTurn());
        QVERIFY(!rig.input->running);

        rig.finishTurn(0, stop);
        QVERIFY(!rig.inTurn());
        QCOMPARE(rig.isOn(), !stop);
        QCOMPARE(session.endCount, stop ? 1 : 0);
        QCOMPARE(rig.tts.stopCount, stop ? 2 : 0);
        QCOMPARE(rig.button()->agentState(), AgentFABState::Idle);
        QCOMPARE(rig.button()->isAgentRunning(), !stop);
        QVERIFY(!rig.button()->isProcessing());
        QVERIFY(!rig.levelState()->isVisible());
        QCOMPARE(rig.posted(), Posted());
    }

    // Escape during a turn ends agent mode at once. When the turn comes back
    // (from the upload or from the session) it leaves alone whatever runs
    // now: it shows nothing, hands nothing to its ended session, and neither
    // ends a new agent mode nor ends the new turn.
    void escapeDuringTurn_data()
    {
        QTest::addColumn<bool>("inUpload");
        QTest::addColumn<bool>("startAgain");
        QTest::addColumn<bool>("oldAsksToStop");
        QTest::addColumn<Response>("lateAnswer");
        const Response none;
        QTest::newRow("session answering") << false << false << true << none;
        QTest::newRow("session answering, agent mode started again") << false << true << false << none;
        QTest::newRow("session answering and asking to stop, agent mode started again")
            << false << true << true << none;
        QTest::newRow("upload, agent mode started again")
            << true << true << false << Response::json(QJsonObject{{"text", "late words"}});
        QTest::newRow("upload failing, agent mode started again")
            << true << true << false << Response::reply(500, "{}");
    }

    void escapeDuringTurn()
    {
        QFETCH(bool, inUpload);
        QFETCH(bool, startAgain);
        QFETCH(bool, oldAsksToStop);
        QFETCH(Response, lateAnswer);
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        if (inUpload)
            rig.answerUploads(Response::held());
        rig.services.transcribeAs(QStringLiteral("bonjour"));
        rig.roads->toggleAgentMode();
        FakeAgentSession &old = *rig.sessions[0];

        rig.utter(1.0);
        if (inUpload)
            QTRY_COMPARE(rig.services.server.heldCount(), 1);
        else
            QTRY_COMPARE(old.utterances.size(), 1);
        QVERIFY(rig.inTurn());

        rig.roads->endAgentMode();
        QVERIFY(!rig.isOn());
        QCOMPARE(old.endCount, 1);

        if (startAgain) {
            rig.roads->toggleAgentMode();
            rig.utter(1.0);
            QTRY_COMPARE(rig.sessions[1]->utterances.size(), 1);
            QCOMPARE(rig.button()->agentState(), AgentFABState::Speaking);
        }

        if (inUpload) {
            QVERIFY(rig.services.server.release(lateAnswer));
            QTRY_COMPARE(recordingsLeft(), QStringList());
            QVERIFY(old.utterances.isEmpty());
        } else {
            rig.finishTurn(0, oldAsksToStop);
        }
        QCOMPARE(rig.posted(), Posted());
        QCOMPARE(old.endCount, 1);
        QCOMPARE(rig.isOn(), startAgain);
        QCOMPARE(rig.inTurn(), startAgain);
        if (!startAgain) {
            QVERIFY(!rig.levelState()->isVisible());
            QCOMPARE(rig.button()->agentState(), AgentFABState::Idle);
            return;
        }

        // The new turn is untouched and ends as its own session says.
        FakeAgentSession &current = *rig.sessions[1];
        QCOMPARE(rig.agentMode()->session(), &current);
        QCOMPARE(current.endCount, 0);
        QCOMPARE(rig.button()->agentState(), AgentFABState::Speaking);
        QCOMPARE(rig.levelState()->status(), L(QStringLiteral("agent_thinking")));
        QVERIFY(rig.levelState()->isVisible());
        rig.finishTurn(1);
        QVERIFY(rig.isOn());
        QVERIFY(!rig.inTurn());
        QCOMPARE(rig.button()->agentState(), AgentFABState::Idle);
    }

    // The quit while agent mode listens, or while an utterance is
    // transcribed, leaves nothing of the utterance for the next launch to
    // take for a dictation: the kept dictation is still the one offered.
    void quitDuringAnUtteranceKeepsTheDictation_data()
    {
        QTest::addColumn<bool>("transcribing");
        QTest::newRow("while agent mode listens") << false;
        QTest::newRow("while the utterance is transcribed") << true;
    }

    void quitDuringAnUtteranceKeepsTheDictation()
    {
        QFETCH(bool, transcribing);
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        rig.answerUploads(Response::reply(500, "{}"));
        rig.roads->toggleRecording();
        rig.speak(2.0);
        rig.roads->toggleRecording();
        QTRY_VERIFY(rig.settled());
        QFile keptFile(RoadsRig::keptRecordingPath());
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        const QByteArray dictation = keptFile.readAll();
        keptFile.close();
        QVERIFY(dictation.size() > 44);

        rig.services.server.clearScript();
        rig.answerUploads(Response::held());
        rig.roads->toggleAgentMode();
        if (transcribing) {
            rig.utter(3.0);
            QTRY_COMPARE(rig.services.server.heldCount(), 1);
        } else {
            rig.roads->toggleRecording();
            rig.speak(3.0);
            QCOMPARE(rig.state(), AgentModeController::State::Listening);
        }
        QCOMPARE(recordingsLeft().size(), 1);

        rig.roads.reset(); // the quit

        QCOMPARE(recordingsLeft(), QStringList());
        QVERIFY(!rig.input->running);
        // The next launch finds the dictation kept, and nothing else.
        SpeechKeeper launch;
        launch.takeOverLeftovers();
        QTRY_VERIFY(!launch.isSettling());
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), dictation);
    }
};

TARNEL_TEST_IN_GROUP(TstAgentMode, kPrivateDesktopGroup)
#include "tst_agentmode.moc"
