/*
 * Drives the agent session through a test rig that plays scripted backend replies, checking the
 * utterance filters on their own, then whole turns, then the session's start, end and expiry. The
 * filter cases are table-driven: each *_data slot fills rows that the slot of the same name
 * fetches and compares. Turn tests register responses on the rig's fake server in the order the
 * session will ask for them, run one utterance, then read back what was spoken, the states
 * reported, the recorded history and the requests sent. Session tests end a session and wait on
 * the keeper's expired signal to see whether the conversation was summarised and cleared. The turn
 * and session classes switch the app language to English in init and reset it in cleanup, so
 * localized texts compare as English.
 */
#include "agent/AgentSession.h"
#include "FakeAgentSession.h"
#include "core/Localization.h"
#include "core/TextLanguage.h"
#include "SessionRig.h"
#include "TestRegistry.h"
#include "agent/UtteranceFilters.h"

#include <QTest>

#include <QCoro/QCoroSignal>

using namespace std::chrono_literals;
using Response = FakeHttpServer::Response;
using State = AgentTurnState;

namespace {

// Opens once the test says so; a tool body waits for it.
class Gate : public QObject
{
    Q_OBJECT
signals:
    // Emitted by the test itself to let the tool bodies waiting on this gate finish.
    void opened();
};

// Tool body that suspends until the gate opens, then yields the answer; the shared_ptr keeps the
// gate alive for as long as the coroutine waits, even after the lambda that made the call has
// returned.
QCoro::Task<QString> answerAfter(std::shared_ptr<Gate> gate, QString answer)
{
    co_await qCoro(gate.get(), &Gate::opened);
    co_return answer;
}

// Tool body that completes at once with the given text.
QCoro::Task<QString> answer(QString text)
{
    co_return text;
}

// Tool body that fails: the co_return below makes this a coroutine, so the exception is stored in
// the task and rethrown where the session awaits it, not at the moment the tool is called.
QCoro::Task<QString> throwing(QJsonObject)
{
    throw std::runtime_error("disk on fire");
    co_return QString();
}

// Lists the entries of the request body's messages array; a body without that array gives an empty
// list.
QList<QJsonObject> messagesOf(const FakeHttpServer::Request &request)
{
    QList<QJsonObject> items;
    for (const QJsonValue &item : request.json().object().value("messages").toArray())
        items << item.toObject();
    return items;
}

// Builds a streamed reply: an optional text delta, then for each call an added event, its
// arguments and a done event, then completion. Ids count from 1 because of the pre-increment, so
// two calls give items fc_1 and fc_2 with call ids call_1 and call_2, which is what
// outputItem("call_1", ...) in the tests matches.
Response textAndCalls(const QString &text, const QList<std::pair<QString, QString>> &calls)
{
    QList<FakeHttpServer::SseEvent> events;
    // An empty text adds no delta, so a reply can be made of calls only.
    if (!text.isEmpty())
        events << textDelta(text);
    int n = 0;
    for (const auto &[name, arguments] : calls) {
        const QString item = QStringLiteral("fc_%1").arg(++n);
        events << callAdded(item, name, QStringLiteral("call_%1").arg(n)) << argumentsDelta(arguments, item)
               << callDone(item);
    }
    events << completed() << done();
    return Response::eventStream(events);
}

// The turns' texts in English.
void useEnglish()
{
    // Undone by setAppLanguage(std::nullopt) in each cleanup, so the language choice does not
    // carry over into later tests.
    TextLanguage::setAppLanguage(QStringLiteral("en"));
}

} // namespace

class TstUtteranceFilters : public QObject
{
    Q_OBJECT

private slots:
    void farewells_data()
    {
        QTest::addColumn<QString>("utterance");
        QTest::addColumn<bool>("farewell");
        // Each row gives an utterance and the expected isFarewell result; near pairs such as "non"
        // and "non, je veux la suite" pin where a closing phrase stops counting once more words
        // follow it.
        QTest::newRow("merci !") << "Merci !" << true;
        QTest::newRow("comma stays inside") << "merci beaucoup, au revoir" << false;
        QTest::newRow("non") << "non" << true;
        QTest::newRow("non, la suite") << "non, je veux la suite" << false;
        QTest::newRow("et continues") << "stop et continue" << false;
        QTest::newRow("bye bye") << "bye bye" << true;
        QTest::newRow("stop stop") << "Stop stop." << true;
        QTest::newRow("ok au revoir") << "ok au revoir" << true;
        QTest::newRow("non merci") << "Non merci." << true;
        QTest::newRow("ok merci") << "OK merci" << true;
        QTest::newRow("prefix") << "C'est bon pour moi, à demain" << true;
        QTest::newRow("mais") << "c'est bon mais ajoute le lait" << false;
        QTest::newRow("a request") << "Quel temps fait-il ?" << false;
        // Surrounding spaces and quotation marks do not stop the match, but the next row, with
        // marks outside the quotes as well, must not match.
        QTest::newRow("quoted") << "  « That's it »  " << true;
        QTest::newRow("punctuation, space, punctuation") << "¡ « that's it » !" << false;
    }
    void farewells()
    {
        QFETCH(QString, utterance);
        QFETCH(bool, farewell);
        QCOMPARE(UtteranceFilters::isFarewell(utterance), farewell);
    }

    void dropped_data()
    {
        QTest::addColumn<QString>("utterance");
        QTest::addColumn<bool>("dropped");
        // "ok", two letters, is too short while "oui", three letters, is kept.
        QTest::newRow("two letters") << "ok" << true;
        QTest::newRow("two letters and dots") << " ...Ok!? " << true;
        // Two e letters, each followed by a combining acute accent: four code units but two
        // letters, so still too short.
        QTest::newRow("two accented letters, decomposed") << QStringLiteral("e\u0301e\u0301.") << true;
        QTest::newRow("three letters") << "oui" << false;
        // Artefact phrases count even with other words around them.
        QTest::newRow("artefact inside") << "Thanks for watching my friend" << true;
        QTest::newRow("subtitles") << "Sous-titrage ST' 501" << true;
        QTest::newRow("subscribe") << "please SUBSCRIBE" << true;
        QTest::newRow("plain request") << "Mets de la musique" << false;
    }
    void dropped()
    {
        QFETCH(QString, utterance);
        QFETCH(bool, dropped);
        // Either filter alone drops an utterance, so the expected value is their logical or.
        QCOMPARE(UtteranceFilters::isTooShort(utterance) || UtteranceFilters::isArtefact(utterance), dropped);
    }

    void wordFixes_data()
    {
        QTest::addColumn<QString>("heard");
        QTest::addColumn<QString>("fixed");
        // Each misheard form is replaced by the same fixed word; the match is not limited to whole
        // words, as the inside-a-word row shows, where only the tail of the word changes.
        QTest::newRow("nos chaînes") << "ajoute ça dans nos chaînes" << "ajoute ça dans Notion";
        QTest::newRow("le motion") << "le motion" << "Notion";
        QTest::newRow("inside a word") << "émotion" << "éNotion";
        // Matching ignores case: "L'Océan" with capitals is replaced too.
        QTest::newRow("any case") << "Ouvre L'Océan" << "Ouvre Notion";
        QTest::newRow("nothing to fix") << "Bonjour" << "Bonjour";
    }
    void wordFixes()
    {
        QFETCH(QString, heard);
        QFETCH(QString, fixed);
        QCOMPARE(UtteranceFilters::applyWordFixes(heard), fixed);
    }

    void memoriseCue()
    {
        const QString instruction = QString::fromUtf8(UtteranceFilters::memoriseInstruction);
        // Pins the instruction's length at 88 UTF-16 code units, so any edit to it shows up here.
        QCOMPARE(instruction.size(), 88);
        // Utterances asking to remember something get the instruction appended right after the
        // text, with nothing in between; other utterances come back unchanged.
        QCOMPARE(UtteranceFilters::withMemoriseCue("Souviens-toi que j'aime le thé"),
                 QStringLiteral("Souviens-toi que j'aime le thé") + instruction);
        QCOMPARE(UtteranceFilters::withMemoriseCue("Oublie pas que je pars"), QStringLiteral("Oublie pas que je pars") + instruction);
        QCOMPARE(UtteranceFilters::withMemoriseCue("Quelle heure est-il"), QStringLiteral("Quelle heure est-il"));
    }
};

class TstAgentTurn : public QObject
{
    Q_OBJECT

private slots:
    void init() { useEnglish(); }
    void cleanup() { TextLanguage::setAppLanguage(std::nullopt); }

    // A plain reply: recorded, spoken sentence by sentence as it is cut, the
    // states the button follows, the first request classified.
    void plainReply()
    {
        SessionRig rig;
        // The deltas break mid-sentence; the session does its own cutting into spoken sentences.
        rig.answer(Response::eventStream({textDelta("Bonjour, je vais bien. "), textDelta("Et toi, comment"),
                                          textDelta(" vas-tu"), completed(), done()}));
        rig.turn("Comment vas-tu aujourd'hui ?");

        // "speaking" when the first sentence is cut, then at each sentence spoken.
        QCOMPARE(rig.states, (QList<State>{State::Thinking, State::Speaking, State::Speaking, State::Speaking,
                                           State::Speaking, State::Idle}));
        // The first sentence is cut at its comma, the next at the full stop, and the unfinished
        // tail is spoken when the stream ends.
        QCOMPARE(rig.spoken(), (QStringList{"Bonjour,", "je vais bien.", "Et toi, comment vas-tu"}));
        QCOMPARE(rig.history(), (QStringList{"user: Comment vas-tu aujourd'hui ?",
                                             "assistant: Bonjour, je vais bien. Et toi, comment vas-tu"}));
        QCOMPARE(rig.session->lastAssistantMessage(), QStringLiteral("Bonjour, je vais bien. Et toi, comment vas-tu"));
        // The French utterance sets the response language to fr.
        QCOMPARE(rig.session->currentResponseLang(), QStringLiteral("fr"));
        // One backend request only, since a plain reply needs no follow-up; the utterance is the
        // last message sent.
        QCOMPARE(rig.backendRequests().size(), 1);
        QCOMPARE(messagesOf(rig.backendRequests().first()).constLast(), userItem("Comment vas-tu aujourd'hui ?"));

        // A follow-up utterance is no new conversation: tested for a change
        // of topic instead of classified afresh.
        rig.answer(textReply("Oui"));
        rig.states.clear();
        rig.turn("Tu es sûr ?");
        // Collects the classifier prompts of both turns from each request's first message.
        QStringList prompts;
        for (const auto &request : rig.server.requests())
            if (request.path == SessionRig::kClassifierPath)
                prompts << request.json()["messages"][0]["content"].toString();
        QCOMPARE(prompts.size(), 2);
        // The prompts differ because the second turn asks about a change of topic rather than
        // classifying afresh.
        QVERIFY(prompts.at(0) != prompts.at(1));
        // Too short to cut: spoken whole at the end, the turn saying so.
        QCOMPARE(rig.states, (QList<State>{State::Thinking, State::Speaking, State::Speaking, State::Speaking,
                                           State::Idle}));
        // The first three spoken pieces belong to the first turn.
        QCOMPARE(rig.spoken().mid(3), QStringList{"Oui"});
    }

    // Dropped utterances and farewells send nothing and record nothing.
    void notSent_data()
    {
        QTest::addColumn<QString>("utterance");
        QTest::addColumn<QStringList>("spoken");
        QTest::addColumn<bool>("stops");
        // The localized goodbye, in English because init switched the language.
        const QString goodbye = QStringLiteral("Don't hesitate to come back if you need me, I'm here.");
        QTest::newRow("too short") << "ok" << QStringList() << false;
        QTest::newRow("artefact") << "thanks for watching my friend" << QStringList() << false;
        QTest::newRow("farewell") << "Merci !" << QStringList{goodbye} << true;
        QTest::newRow("ok merci") << "ok merci" << QStringList{goodbye} << true;
    }
    void notSent()
    {
        QFETCH(QString, utterance);
        QFETCH(QStringList, spoken);
        QFETCH(bool, stops);
        SessionRig rig;
        rig.turn(utterance);
        // Nothing reaches the server at all, neither the classifier nor the backend.
        QCOMPARE(rig.server.requestCount(), 0);
        QCOMPARE(rig.spoken(), spoken);
        QCOMPARE(rig.session->shouldStop(), stops);
        QCOMPARE(rig.states.constLast(), State::Idle);
        QVERIFY(rig.history().isEmpty());
        // The response language stays fr since no classification ran.
        QCOMPARE(rig.session->currentResponseLang(), QStringLiteral("fr"));
    }

    // Two calls in one reply: what was said before them is spoken, the calls
    // run in order (a failing one and an unknown one answer as impossible),
    // one follow-up carries the outputs, and its reply ends the turn.
    void toolPass()
    {
        SessionRig rig;
        QStringList ran;
        // The lambda only records the call and returns the coroutine; the captured list outlives
        // the turn because rig.turn has finished before the checks below read it.
        rig.addTool("spotify_search", [&ran](QJsonObject arguments) {
            ran << QStringLiteral("search ") + arguments.value("query").toString();
            return answer(QStringLiteral("3 titres"));
        });
        rig.addTool("notion_search", [&ran](QJsonObject arguments) {
            ran << QStringLiteral("notion");
            return throwing(arguments);
        });
        // Two responses registered on the same path are served in order: first the reply with
        // three calls, then the follow-up reply.
        rig.server.on("POST", agentProxyPath,
                      textAndCalls("Je regarde.", {{"spotify_search", R"({"query":"jazz"})"},
                                                   {"notion_search", "{}"},
                                                   {"made_up_tool", "{}"}}));
        rig.server.on("POST", agentProxyPath, textReply("Voici trois titres de jazz."));
        rig.turn("Cherche du jazz sur Spotify");

        // The unknown tool never runs; the failing one runs and its exception becomes an
        // impossible-action output.
        QCOMPARE(ran, (QStringList{"search jazz", "notion"}));
        QCOMPARE(rig.spoken(), (QStringList{"Je regarde.", "Voici trois titres de jazz."}));
        // Speaking for the text before the calls, one Action per call including the unknown one,
        // then the follow-up reply's states.
        QCOMPARE(rig.states, (QList<State>{State::Thinking, State::Speaking, State::Action, State::Action, State::Action,
                                           State::Speaking, State::Speaking, State::Speaking, State::Idle}));
        // All three calls are recorded before any result, and the results keep the calls' order.
        QCOMPARE(rig.history(),
                 (QStringList{"user: Cherche du jazz sur Spotify", "toolCall: Outil: spotify_search",
                              "toolCall: Outil: notion_search", "toolCall: Outil: made_up_tool",
                              "toolResult: 3 titres", "toolResult: notion_search: action impossible.",
                              "toolResult: made_up_tool: action impossible.",
                              "assistant: Voici trois titres de jazz."}));

        const QList<FakeHttpServer::Request> requests = rig.backendRequests();
        QCOMPARE(requests.size(), 2);
        const QList<QJsonObject> items = messagesOf(requests.at(1));
        // The follow-up's last three messages are the outputs, tied to the ids call_1 to call_3
        // that textAndCalls assigned.
        QCOMPARE(items.mid(items.size() - 3),
                 (QList<QJsonObject>{outputItem("call_1", "3 titres"),
                                     outputItem("call_2", "notion_search: action impossible."),
                                     outputItem("call_3", "made_up_tool: action impossible.")}));
    }

    // The word fixes and the memorise instruction reach the request.
    void requestText()
    {
        SessionRig rig;
        rig.answer(textReply("C'est noté."));
        rig.turn("Retiens que mes notes sont dans nos chaînes");
        // Sent text is the utterance with the word fix applied, then the memorise instruction
        // appended; the same text goes into the history.
        const QString sent = QStringLiteral("Retiens que mes notes sont dans Notion")
                             + QString::fromUtf8(UtteranceFilters::memoriseInstruction);
        QCOMPARE(messagesOf(rig.backendRequests().first()).constLast(), userItem(sent));
        QCOMPARE(rig.history().first(), QStringLiteral("user: ") + sent);
    }

    // A model that keeps calling: nine follow-ups, ten tool passes, then the
    // turn ends quietly and leaves no call unanswered.
    void followUpLimit()
    {
        SessionRig rig;
        int runs = 0;
        // Counts each run; runs reaching 10 shows the tenth call still ran although its output was
        // never sent to the backend.
        rig.addTool("spotify_next", [&runs](QJsonObject) { return answer(QString::number(++runs)); });
        int replies = 0;
        // A handler rather than a fixed response: every request gets a new call with a fresh id,
        // so the model never stops calling.
        rig.server.on("POST", agentProxyPath, [&replies](const FakeHttpServer::Request &) {
            const QString n = QString::number(++replies);
            return callReply("fc_" + n, "spotify_next", "call_" + n, "{}");
        });
        rig.turn("Passe les morceaux");

        // Ten backend requests, the first plus nine follow-ups, each answered with a call, give
        // ten tool passes.
        QCOMPARE(runs, 10);
        QCOMPARE(rig.backendRequests().size(), 10);
        QVERIFY(rig.spoken().isEmpty());
        QCOMPARE(rig.states.constLast(), State::Idle);
        int calls = 0, outputs = 0;
        // Each of the ten calls in the proxy's conversation has its output, so no later request
        // would carry an unanswered call.
        for (const QJsonObject &item : rig.proxy->conversationMessages()) {
            calls += item.value("type") == QStringLiteral("function_call");
            outputs += item.value("type") == QStringLiteral("function_call_output");
        }
        QCOMPARE(calls, 10);
        QCOMPARE(outputs, 10);
    }

    // How a turn ends when the backend refuses or fails: what is heard and
    // recorded, with the state back to idle.
    void failures_data()
    {
        QTest::addColumn<Response>("first");
        QTest::addColumn<Response>("followUp");
        QTest::addColumn<QString>("heard");
        const QString error = QStringLiteral("Sorry, that didn't work. Try again in a moment.");
        const QString limit = QStringLiteral("Limite OpenAI atteinte. Reessaie dans un instant.");
        // A reply made of one call and no text, so the row's follow-up response is the one that
        // matters.
        const Response call = textAndCalls({}, {{"spotify_status", "{}"}});
        // An empty Response fills followUp in rows where the first request already fails.
        QTest::newRow("server error") << Response::reply(500) << Response() << error;
        QTest::newRow("rate limited") << Response::reply(429) << Response() << limit;
        QTest::newRow("key refused") << Response::reply(401) << Response()
                                     << QStringLiteral("Cle invalide. Verifie dans les reglages.");
        // Stream cut after a partial sentence and a delayed delta: only the error is heard, since
        // the spoken list must equal heard alone.
        QTest::newRow("dropped stream") << Response::eventStream({textDelta("Bonjour, je"), later(textDelta(" cherche"), 20)}).truncated()
                                        << Response() << error;
        QTest::newRow("follow-up fails") << call << Response::reply(503) << error;
        QTest::newRow("follow-up rate limited") << call << Response::reply(429) << limit;
    }
    void failures()
    {
        QFETCH(Response, first);
        QFETCH(Response, followUp);
        QFETCH(QString, heard);
        SessionRig rig;
        rig.addTool("spotify_status", [](QJsonObject) { return answer(QStringLiteral("en pause")); });
        rig.server.on("POST", agentProxyPath, first);
        rig.server.on("POST", agentProxyPath, followUp);
        rig.turn("Qu'est-ce qui joue ?");

        QCOMPARE(rig.spoken(), QStringList{heard});
        // The failure text is recorded as the assistant's reply and kept as the last message.
        QCOMPARE(rig.history().constLast(), QStringLiteral("assistant: ") + heard);
        QCOMPARE(rig.session->lastAssistantMessage(), heard);
        QCOMPARE(rig.states.constLast(), State::Idle);
        // None of these failures asks the session to stop.
        QVERIFY(!rig.session->shouldStop());
    }

    // A reply asking to stop: the goodbye instead of the reply, nothing recorded.
    void stopMarker()
    {
        SessionRig rig;
        // The marker makes the session speak the goodbye instead of this reply.
        rig.answer(textReply("Très bien, à bientôt ! [STOP_AGENT]"));
        rig.turn("Je n'ai plus besoin de toi");
        QCOMPARE(rig.spoken(), QStringList{L(QStringLiteral("agent_goodbye"))});
        QVERIFY(rig.session->shouldStop());
        // Only the user message is kept; the reply with the marker is not recorded.
        QCOMPARE(rig.history(), QStringList{"user: Je n'ai plus besoin de toi"});
        QVERIFY(!rig.session->lastAssistantMessage());
        QCOMPARE(rig.states.constLast(), State::Idle);
    }

    // Agent mode left while a tool runs: when the tool returns, nothing is
    // sent or spoken any more, and no call stays unanswered.
    void endedDuringToolPass()
    {
        SessionRig rig;
        // Both calls wait on this one gate, so both stay in progress until the test opens it.
        auto gate = std::make_shared<Gate>();
        rig.addTool("drive_search", [gate](QJsonObject) { return answerAfter(gate, QStringLiteral("2 fichiers")); });
        rig.answer(textAndCalls({}, {{"drive_search", "{}"}, {"drive_search", "{}"}}));
        // Started by hand because the turn is driven straight through processUtterance instead of
        // rig.turn.
        rig.session->startSession();

        bool over = false;
        // A lambda coroutine called at once and held in turn, so it stays alive while suspended;
        // flag shows when processUtterance has returned.
        auto turn = [](SessionRig &r, bool &flag) -> QCoro::Task<void> {
            co_await r.session->processUtterance(QStringLiteral("Cherche mes fichiers"));
            flag = true;
        }(rig, over);
        // Runs the event loop until the tools are in progress.
        QTRY_COMPARE(rig.session->state(), State::Action);
        rig.session->endSession();
        // States reported up to the end; none may be added after it.
        const int statesAtEnd = rig.states.size();
        // Releases both waiting tools at once.
        emit gate->opened();
        QTRY_VERIFY(over);

        QCOMPARE(rig.backendRequests().size(), 1);
        QVERIFY(rig.spoken().isEmpty());
        QCOMPARE(rig.states.size(), statesAtEnd);
        QCOMPARE(rig.session->state(), State::Idle);
        // The record gets one tool result, while the proxy gets an output for each of the two
        // calls.
        QCOMPARE(rig.history().filter("toolResult").size(), 1);
        const auto items = rig.proxy->conversationMessages();
        QCOMPARE(std::count_if(items.begin(), items.end(),
                               [](const QJsonObject &i) { return i.value("type") == QStringLiteral("function_call_output"); }),
                 2);
    }
};

class TstAgentSession : public QObject
{
    Q_OBJECT

private:
    // Turns of plain replies, `users` of them.
    static void converse(SessionRig &rig, int users)
    {
        // Registered once before the loop, this reply serves each turn; each turn adds a user and
        // an assistant entry, so three turns give six.
        rig.answer(textReply("D'accord."));
        for (int i = 0; i < users; ++i)
            rig.turn(QStringLiteral("Message numéro %1").arg(i + 1));
    }

private slots:
    void init() { useEnglish(); }
    void cleanup() { TextLanguage::setAppLanguage(std::nullopt); }

    // The owner's assignments reach the callback too, even when the state
    // does not change.
    void everyAssignmentReachesTheCallback()
    {
        // Built without a rig: only the TTS fake is needed to watch setState.
        FakeTTSManager tts;
        AgentSession session(&tts);
        QList<AgentTurnState> seen;
        session.onStateChange = [&](AgentTurnState state) { seen << state; };

        session.setState(AgentTurnState::Listening);
        // Same state again, still reported.
        session.setState(AgentTurnState::Listening);
        session.setState(AgentTurnState::Thinking);
        QCOMPARE(seen, (QList<AgentTurnState>{AgentTurnState::Listening, AgentTurnState::Listening,
                                              AgentTurnState::Thinking}));
        QCOMPARE(session.state(), AgentTurnState::Thinking);
    }

    void startAndEnd()
    {
        // Short delay, so the expiry below fires within the default timeout of expired.wait().
        SessionRig rig(50ms);
        AgentSession &session = *rig.session;
        // A non-idle state first, so the Idle seen next comes from startSession.
        session.setState(AgentTurnState::Thinking);
        rig.states.clear();
        session.startSession();
        QVERIFY(session.isActive());
        QCOMPARE(rig.states, QList<State>{State::Idle});
        // Starting refreshes the user context exactly once.
        QCOMPARE(rig.userContextRefreshes, 1);

        // Starting an active session changes nothing.
        session.startSession();
        QCOMPARE(rig.states.size(), 1);
        QCOMPARE(rig.userContextRefreshes, 1);

        const quint64 stops = rig.tts->stopCount();
        session.endSession();
        QVERIFY(!session.isActive());
        QCOMPARE(rig.states, (QList<State>{State::Idle, State::Idle}));
        // Ending stops speech once and schedules the expiry.
        QCOMPARE(rig.tts->stopCount(), stops + 1);
        QVERIFY(session.isExpiryPending());

        // Back before the expiry: the conversation goes on.
        session.startSession();
        // Starting again before the expiry fires cancels it.
        QVERIFY(!session.isExpiryPending());

        // Ending an ended session stops speech and restarts the wait.
        session.endSession();
        session.endSession();
        // Two more ends, two more stops: stops + 3 counts the earlier end as well.
        QCOMPARE(rig.tts->stopCount(), stops + 3);
        QSignalSpy expired(rig.keeper.get(), &ConversationKeeper::expired);
        QVERIFY(expired.wait());
        QVERIFY(!session.isExpiryPending());
        // No second expiry within 200 ms: the repeated end restarted the one wait instead of
        // adding another.
        QVERIFY(!expired.wait(200));
    }

    // Expiry: summarised from five user messages on (every message of the
    // record), the conversation cleared either way, also after the owner
    // released the session (the shell does so at once).
    void expiry_data()
    {
        QTest::addColumn<int>("users");
        QTest::addColumn<bool>("released");
        QTest::addColumn<bool>("summarised");
        // Rows around the threshold: four user messages give no summary, five do, with or without
        // the session released.
        QTest::newRow("four") << 4 << false << false;
        QTest::newRow("five") << 5 << false << true;
        QTest::newRow("five, session released") << 5 << true << true;
    }
    void expiry()
    {
        QFETCH(int, users);
        QFETCH(bool, released);
        QFETCH(bool, summarised);
        SessionRig rig(100ms);
        rig.addTool("spotify_pause", [](QJsonObject) { return answer(QStringLiteral("OK")); });
        rig.session->startSession();
        // The first turn calls a tool, so it records user, tool call, tool result and assistant,
        // four entries.
        rig.server.on("POST", agentProxyPath, textAndCalls({}, {{"spotify_pause", "{}"}}));
        rig.server.on("POST", agentProxyPath, textReply("En pause."));
        rig.turn("Mets en pause");
        converse(rig, users - 1);
        const int recorded = rig.session->conversationHistory().size();
        // Each later turn adds two entries: for five users 4 + 2 × 4 = 12.
        QCOMPARE(recorded, 4 + 2 * (users - 1));

        rig.session->endSession();
        // The expiry still comes from the keeper after the session is destroyed.
        if (released)
            rig.session.reset();
        QSignalSpy expired(rig.keeper.get(), &ConversationKeeper::expired);
        QVERIFY(expired.wait());

        QCOMPARE(rig.summaries.size(), summarised ? 1 : 0);
        if (summarised)
            QCOMPARE(rig.summaries.first().size(), recorded);
        // The proxy's conversation and category are cleared in every row.
        QVERIFY(rig.proxy->conversationMessages().isEmpty());
        QVERIFY(!rig.proxy->currentCategory());
        // A released session can no longer be read.
        if (!released) {
            QVERIFY(rig.session->conversationHistory().isEmpty());
            QVERIFY(!rig.session->lastAssistantMessage());
        }
    }

    // A new session made before the expiry carries on the record as the
    // proxy carries on the conversation, so a later expiry sees all of it.
    void newSessionCarriesOn()
    {
        // The first session's long delay would not run out during the test.
        SessionRig rig(1h);
        rig.session->startSession();
        converse(rig, 3);
        rig.session->endSession();
        // The new session takes over before the expiry and cancels it.
        rig.session = rig.makeSession(100ms);
        rig.session->startSession();
        QVERIFY(!rig.keeper->isExpiryPending());
        // Three turns of two entries each, carried over.
        QCOMPARE(rig.session->conversationHistory().size(), 6);
        converse(rig, 2);
        rig.session->endSession();
        rig.session.reset();
        QSignalSpy expired(rig.keeper.get(), &ConversationKeeper::expired);
        QVERIFY(expired.wait());
        QCOMPARE(rig.summaries.size(), 1);
        // Five turns across both sessions: 10 entries summarised.
        QCOMPARE(rig.summaries.first().size(), 10);

        // After the expiry a session starts afresh.
        rig.session = rig.makeSession(1h);
        // The expiry cleared the kept record, so this session starts empty.
        rig.session->startSession();
        QVERIFY(rig.session->conversationHistory().isEmpty());
    }

    // The scripted session the app's tests use still counts its expiries.
    void fakeSessionExpiry()
    {
        FakeTTSManager tts;
        FakeAgentServices services;
        // On the fakes the expiry count and stopCount are plain fields.
        FakeAgentSession session(&tts, services, 50ms);
        session.startSession();
        session.endSession();
        QTRY_COMPARE(session.expiryCount, 1);
        QCOMPARE(tts.stopCount, 1);
    }
};

TARNEL_TEST(TstUtteranceFilters)
TARNEL_TEST(TstAgentTurn)
TARNEL_TEST(TstAgentSession)
#include "tst_agentsession.moc"
