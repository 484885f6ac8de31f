#include "agent/AgentModeController.h"
#include "agent/AgentProxy.h"
#include "agent/AgentSession.h"
#include "agent/AgentToolRecords.h"
#include "agent/AgentToolRegistry.h"
#include "app/AgentTools.h"
#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "dictation/AudioLevelIndicatorController.h"
#include "dictation/AudioLevelIndicatorState.h"
#include "core/DatabaseManager.h"
#include "DictationSupport.h"
#include "app/HotKeyController.h"
#include "platform/x11/HotKeys.h"
#include "core/KeychainHelper.h"
#include "core/Localization.h"
#include "MemorySecretStore.h"
#include "agent/OpenAISpeech.h"
#include "platform/desktop/Permissions.h"
#include "PrivateXServer.h"
#include "app/Roads.h"
#include "ScopedEnvironment.h"
#include "dictation/SpeechManager.h"
#include "agent/TTSManager.h"
#include "TestRegistry.h"
#include "agent/ToolList.h"
#include "core/UserDefaults.h"
#include "XTestKeyboard.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QCoro/QCoroSignal>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <X11/keysym.h>

using Response = FakeHttpServer::Response;

namespace {

const QString kAgentProxyPath = QStringLiteral("/functions/v1/agent-proxy");
const QString kClassifierPath = QStringLiteral("/v1/chat/completions");
constexpr qint64 kOneSecondOfAudio = 44 + 32000;

FakeHttpServer::SseEvent sse(const QJsonObject &payload)
{
    return FakeHttpServer::SseEvent::data(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

Response textReply(const QString &text)
{
    return Response::eventStream({sse({{"type", "response.output_text.delta"}, {"delta", text}}),
                                  sse({{"type", "response.completed"}}), FakeHttpServer::SseEvent::raw("data: [DONE]\n\n")});
}

Response callReply(const QString &name, const QString &callId, const QJsonObject &arguments)
{
    const QString item = QStringLiteral("fc_") + callId;
    return Response::eventStream(
        {sse({{"type", "response.output_item.added"},
              {"item", QJsonObject{{"type", "function_call"}, {"id", item}, {"name", name}, {"call_id", callId}}}}),
         sse({{"type", "response.function_call_arguments.delta"},
              {"item_id", item},
              {"delta", QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))}}),
         sse({{"type", "response.output_item.done"}, {"item", QJsonObject{{"type", "function_call"}, {"id", item}}}}),
         sse({{"type", "response.completed"}}), FakeHttpServer::SseEvent::raw("data: [DONE]\n\n")});
}

QByteArray toneMp3()
{
    QFile file(qEnvironmentVariable("TARNEL_TEST_FIXTURES") + QStringLiteral("/../agent/fixtures/speech/tone.mp3"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Memories saved with this content, read from the database file through a
// connection of its own, as another program would.
QStringList storedCategories(const QString &databasePath, const QString &content)
{
    SQLite::Database db(QFile::encodeName(databasePath).toStdString(),
                        SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT category FROM memories WHERE content = ?");
    query.bind(1, content.toStdString());
    QStringList categories;
    while (query.executeStep())
        categories << QString::fromStdString(query.getColumn(0).getString());
    return categories;
}

// A tool the Escape test holds until it lets it answer.
class ToolGate : public QObject
{
    Q_OBJECT
public:
    bool running = false;
signals:
    void opened();
};

ToolGate &toolGate()
{
    static ToolGate gate;
    return gate;
}

QCoro::Task<QString> heldTool(QJsonObject)
{
    toolGate().running = true;
    co_await qCoro(&toolGate(), &ToolGate::opened);
    toolGate().running = false;
    co_return QStringLiteral("2 documents");
}

// Tarnel launched as the user starts it, with the transcription, the
// classifier, the agent-proxy backend and OpenAI's voice on one local fake
// server; the microphone is the audio server's virtual one.
struct AgentDesktop
{
    AgentDesktop()
    {
        useDictationSettings(appContext.settings());
        appContext.settings().setValue(QStringLiteral("app_language"), QStringLiteral("en"));
        for (const char *key : {"tts_enabled", "tts_provider", "voice_interrupt_enabled", "openai_tts_voice"})
            appContext.settings().remove(QString::fromLatin1(key));
        server().on(QStringLiteral("POST"), kClassifierPath,
                    Response::json(QJsonObject{
                        {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", "general"}}}}}}}));
        server().on(QStringLiteral("POST"), QString::fromLatin1(OpenAISpeech::kPath),
                    Response::reply(200, toneMp3(), "audio/mpeg"));
        backendUrl.emplace("TARNEL_BACKEND_URL", server().baseUrl().toString().toUtf8());
    }

    FakeHttpServer &server() { return services.server; }

    bool launch()
    {
        delegate.applicationDidFinishLaunching();
        return services.notifications.ready() && delegate.hotKeys() && delegate.hotKeys()->hotKeys();
    }

    bool press(QList<quint32> chord)
    {
        QSignalSpy handled(delegate.hotKeys()->hotKeys(), &HotKeys::keyDown);
        return XTestKeyboard::typeChord(chord) && handled.wait();
    }

    // Alt+A, and agent mode is on; the session's states and the panel's
    // texts are noted from then on.
    bool startAgentMode()
    {
        if (!press({XK_Alt_L, XK_a}) || !QTest::qWaitFor([this] { return agentMode()->isOn(); }))
            return false;
        AgentSession *session = agentMode()->session();
        QObject::connect(session, &AgentSession::stateChanged, session,
                         [this, session] { note(rawValue(session->state())); });
        QObject::connect(delegate.audioLevelIndicator()->state(), &AudioLevelIndicatorState::statusChanged,
                         &delegate, [this] {
                             if (delegate.audioLevelIndicator()->state()->status() == L(QStringLiteral("status_transcribing")))
                                 note(QStringLiteral("transcribing"));
                         });
        return true;
    }

    // Alt+Space, about a second and a half from the microphone, Alt+Space.
    bool utter()
    {
        if (!press({XK_Alt_L, XK_space}))
            return false;
        const auto heard = [&] {
            const QStringList files = recordingsLeft();
            return delegate.speechManager()->recordingDuration() >= 1.5 && files.size() == 1
                && QFileInfo(Paths::recordingsDir() + QLatin1Char('/') + files.first()).size() >= kOneSecondOfAudio;
        };
        return QTest::qWaitFor(heard, 20000) && press({XK_Alt_L, XK_space});
    }

    void note(const QString &step)
    {
        if (timeline.isEmpty() || timeline.constLast() != step)
            timeline << step;
    }

    bool waiting() const { return agentMode()->state() == AgentModeController::State::Waiting; }
    AgentModeController *agentMode() const { return delegate.roads()->agentMode(); }

    QList<FakeHttpServer::Request> requestsTo(const QString &path) const
    {
        QList<FakeHttpServer::Request> list;
        for (const auto &request : services.server.requests())
            if (request.path == path)
                list << request;
        return list;
    }

    // What OpenAI's voice was asked to say.
    QStringList spoken() const
    {
        QStringList texts;
        for (const auto &request : requestsTo(QString::fromLatin1(OpenAISpeech::kPath)))
            texts << request.json().object().value("input").toString();
        return texts;
    }

    DictationServices services;
    std::optional<ScopedEnvironment> backendUrl;
    ScopedEnvironment token{"TARNEL_BACKEND_TOKEN", "backend-token"};
    ScopedEnvironment appKey{"TARNEL_BACKEND_APP_KEY", "app-key"};
    AppContext appContext{services.secrets};
    AppDelegate delegate{appContext};
    QStringList timeline;
};

// Starts a tool call; the answer (or what it threw, as text) is set when
// the call ends.
std::shared_ptr<std::optional<QString>> started(QCoro::Task<QString> call)
{
    auto answer = std::make_shared<std::optional<QString>>();
    [](QCoro::Task<QString> running, std::shared_ptr<std::optional<QString>> result) -> QCoro::Task<void> {
        try {
            *result = co_await std::move(running);
        } catch (const std::exception &error) {
            *result = QStringLiteral("threw: ") + QString::fromLocal8Bit(error.what());
        }
    }(std::move(call), answer);
    return answer;
}

} // namespace

class TstAgentRoad : public QObject
{
    Q_OBJECT

private slots:
    // The app hands the registry the records of the areas above the agent:
    // their own bodies replace the stand-ins that answer "impossible".
    void toolsOfEveryArea()
    {
        AppContext context;
        const AgentToolList &tools = context.tools().tools();
        QCOMPARE(tools.size(), AgentToolRecords::toolCount);
        for (int i = 0; i < tools.size(); ++i)
            QCOMPARE(tools.at(i).name, AgentToolRecords::registryOrder().at(i).name);
        // Every record says what a request offers the model for its tool.
        for (const AgentTool &tool : tools) {
            const QJsonObject function = ToolList::definition(tool.name).value("function").toObject();
            QCOMPARE(tool.description, function.value("description").toString());
            QCOMPARE(tool.parametersSchema, function.value("parameters").toObject());
        }
        // The service records are the services' own, with their parameters.
        for (const AgentTool &tool : tools) {
            for (const char *prefix : {"notion_", "spotify_", "calendar_", "drive_", "gmail_"}) {
                if (tool.name.startsWith(QLatin1String(prefix)))
                    QVERIFY2(!tool.description.isEmpty() && tool.parametersSchema.contains(QLatin1String("properties")),
                             qPrintable(tool.name));
            }
        }
    }

    // Each of the 49 slots runs its area's own body, not the stand-in that a
    // record with a mistyped name leaves in place: each is called with
    // arguments that reach its body and stop before it acts on anything
    // outside the test (a missing or invalid argument, a service that is
    // not connected, the test's own folders). What a body throws reached
    // the body too: the stand-in never throws.
    void everySlotRunsItsOwnBody_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("arguments");
        const QHash<QString, QJsonObject> reaching{
            {"clipboard", {{"action", "read"}}},
            {"system_write_to_app", {{"app_name", "Application Absente"}, {"text", "x"}}},
            {"system_volume", {{"action", "unknown"}, {"level", 100}}},
            {"apple_music_play", {{"action", "pause"}}},
            {"apple_contact_search", {{"name", "Personne Inconnue"}}},
            {"memory", {{"action", "unknown"}}},
            {"wellbeing_flag", {{"action", "unknown"}}},
        };
        QCOMPARE(AgentToolRecords::registryOrder().size(), AgentToolRecords::toolCount);
        for (const AgentToolRecords::Slot &slot : AgentToolRecords::registryOrder())
            QTest::newRow(qPrintable(slot.name)) << slot.name << reaching.value(slot.name);
    }

    void everySlotRunsItsOwnBody()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, arguments);
        // No keyring on this desktop's own bus: the services find no token
        // here instead of waiting for one.
        AppContext context(std::make_shared<MemorySecretStore>());
        // The stand-in answers as soon as it is called, as a registry without
        // the areas' records shows; a body that is still at work when the
        // call returns (a request on its way) is the area's own.
        AgentToolRegistry bare;
        const auto standIn = started(bare.executeTool(name, arguments));
        QCOMPARE(standIn->value_or(QString()), AgentToolRecords::unavailableAnswer(name));
        const auto answer = started(context.tools().executeTool(name, arguments));
        if (answer->has_value())
            QVERIFY2(**answer != AgentToolRecords::unavailableAnswer(name), qPrintable(**answer));
        // The services outlive the calls they started: a body still at work
        // is let finish (none here goes further than the keyring or a refused
        // argument) before the context goes.
        QVERIFY2(QTest::qWaitFor([&answer] { return answer->has_value(); }), "a tool body was still at work");
    }

    // Through the registry as the app wires it, the mail, contacts, notes and
    // calendar tools read the folders the settings name, and one that cannot be read
    // is said so and named, never answered as holding nothing.
    void unreadableFoldersAreSaid_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QString>("opening");
        const QString mail = QStringLiteral(": le dossier du courrier ne peut pas être lu : ");
        QTest::newRow("mail list") << "apple_mail_list" << QJsonObject() << QStringLiteral("Erreur Mail") + mail;
        QTest::newRow("mail read") << "apple_mail_read" << QJsonObject() << QStringLiteral("Erreur Mail") + mail;
        QTest::newRow("mail search") << "apple_mail_search" << QJsonObject{{"query", "x"}}
                                     << QStringLiteral("Erreur recherche email") + mail;
        QTest::newRow("contacts") << "apple_contact_search" << QJsonObject{{"name", "Jean"}}
                                  << QStringLiteral("Erreur Contacts: le dossier des contacts ne peut pas être lu : ");
        QTest::newRow("notes") << "apple_notes_read" << QJsonObject{{"query", "x"}}
                               << QStringLiteral("Erreur Notes: le dossier des notes ne peut pas être lu : ");
        // Said in French only, as the rest of the calendar tools' answers.
        QTest::newRow("calendar") << "apple_calendar_list" << QJsonObject()
                                  << QStringLiteral("Lecture des calendriers impossible : le dossier des calendriers "
                                                    "ne peut pas être lu : ");
    }

    void unreadableFoldersAreSaid()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, arguments);
        QFETCH(QString, opening);
        // A file where each folder should be: unreadable as a folder, to
        // any user.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("not-a-folder"));
        QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        AppContext context(std::make_shared<MemorySecretStore>());
        UserDefaults &settings = context.settings();
        const QStringList keys{"mail_folder", "contacts_folder", "notes_folder", "calendars_folder",
                               QString::fromLatin1(Permissions::contactsStatusKey),
                               QString::fromLatin1(Permissions::calendarStatusKey)};
        const auto restore = qScopeGuard([&settings, &keys] {
            for (const QString &key : keys)
                settings.remove(key);
        });
        for (const QString &key : keys.mid(0, 4))
            settings.setValue(key, file);
        for (const QString &key : keys.mid(4))
            settings.setValue(key, Permissions::granted);
        const auto answer = started(context.tools().executeTool(name, arguments));
        QTRY_VERIFY_WITH_TIMEOUT(answer->has_value(), 5000);
        QCOMPARE(**answer, opening + file);
    }

    // Alt+A, an utterance asking to remember something: transcribed, sent,
    // the model saves a memory and then answers; the memory is in the
    // database file, the follow-up carries the call's output, the answer is
    // spoken, and a farewell ends agent mode.
    void conversationSavesAMemory()
    {
        AgentDesktop desktop;
        QVERIFY(desktop.launch());
        const QString fact = QStringLiteral("Mon chat s'appelle ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        desktop.server().on(QStringLiteral("POST"), QString::fromLatin1(CloudTranscription::path),
                            Response::json(QJsonObject{{"text", QStringLiteral("Souviens-toi : ") + fact}}));
        desktop.server().on(QStringLiteral("POST"), QString::fromLatin1(CloudTranscription::path),
                            Response::json(QJsonObject{{"text", "Au revoir !"}}));
        desktop.server().on(QStringLiteral("POST"), kAgentProxyPath,
                            callReply("memory", "call_1",
                                      {{"action", "save"}, {"content", fact}, {"category", "info_perso"}}));
        desktop.server().on(QStringLiteral("POST"), kAgentProxyPath, textReply("C'est noté, je m'en souviendrai."));

        QVERIFY(desktop.startAgentMode());
        QVERIFY(desktop.utter());
        QTRY_VERIFY_WITH_TIMEOUT(desktop.waiting() && desktop.timeline.constLast() == QStringLiteral("idle"), 20000);

        QCOMPARE(storedCategories(desktop.appContext.database().databasePath(), fact), QStringList{"info_perso"});
        const QList<FakeHttpServer::Request> backend = desktop.requestsTo(kAgentProxyPath);
        QCOMPARE(backend.size(), 2);
        const QJsonArray first = backend.at(0).json()["messages"].toArray();
        QVERIFY(first.last()["content"].toString().startsWith(QStringLiteral("Souviens-toi : ") + fact + "\n[SYSTEM:"));
        const QJsonArray second = backend.at(1).json()["messages"].toArray();
        QCOMPARE(second.at(second.size() - 2)["type"].toString(), QStringLiteral("function_call"));
        QCOMPARE(second.at(second.size() - 2)["call_id"].toString(), QStringLiteral("call_1"));
        QCOMPARE(second.last().toObject(),
                 (QJsonObject{{"type", "function_call_output"}, {"call_id", "call_1"}, {"output", "OK"}}));
        // The first sentence on its own, the rest fetched meanwhile (that
        // request goes out first).
        QStringList spoken = desktop.spoken();
        spoken.sort();
        QCOMPARE(spoken, (QStringList{"C'est noté,", "je m'en souviendrai."}));
        QCOMPARE(desktop.timeline,
                 (QStringList{"listening", "transcribing", "thinking", "action", "speaking", "idle"}));

        // The farewell: the goodbye is said, agent mode ends.
        QVERIFY(desktop.utter());
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.agentMode()->isOn(), 20000);
        QCOMPARE(desktop.spoken().constLast(), L(QStringLiteral("agent_goodbye")));
        // A farewell is not sent: no thinking.
        QCOMPARE(desktop.timeline.mid(6), (QStringList{"listening", "transcribing", "speaking", "idle"}));
        QCOMPARE(desktop.requestsTo(kAgentProxyPath).size(), 2);
        QCOMPARE(desktop.services.posted(), (QList<QPair<QString, QString>>()));
    }

    // Six weeks of a yoga class that another client wrote: asked to drop one
    // class and move another, the model lists, deletes one occurrence, moves
    // one, and lists again. Five classes remain, the moved one on its new
    // day, and no other file of the calendars changes by a byte.
    void calendarOccurrencesOneAtATime()
    {
        QTemporaryDir calendars;
        const QString fixtures = qEnvironmentVariable("TARNEL_TEST_FIXTURES") + QStringLiteral("/../tools/fixtures/shared-calendar");
        QMap<QString, QByteArray> before;
        QDirIterator files(fixtures, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile source(files.next());
            QVERIFY(source.open(QIODevice::ReadOnly));
            const QString relative = QDir(fixtures).relativeFilePath(source.fileName());
            before.insert(relative, source.readAll());
            QDir().mkpath(QFileInfo(calendars.filePath(relative)).absolutePath());
            QFile target(calendars.filePath(relative));
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.write(before.value(relative));
        }
        AgentDesktop desktop;
        UserDefaults &settings = desktop.appContext.settings();
        settings.setValue(QStringLiteral("calendars_folder"), calendars.path());
        settings.setValue(QStringLiteral("calendar_access_status"), 3);
        const auto restore = qScopeGuard([&settings] {
            settings.remove(QStringLiteral("calendars_folder"));
            settings.remove(QStringLiteral("calendar_access_status"));
        });
        QVERIFY(desktop.launch());
        desktop.services.transcribeAs(QStringLiteral("Annule le yoga du 8 septembre et mets celui du 22 le mercredi"));
        const QJsonObject sixWeeks{{"start_date", "2025-09-01"}, {"end_date", "2025-10-13"}};
        desktop.server().on(QStringLiteral("POST"), kAgentProxyPath, callReply("apple_calendar_list", "call_1", sixWeeks));
        desktop.server().on(QStringLiteral("POST"), kAgentProxyPath,
                            callReply("apple_calendar_delete", "call_2", {{"event_id", "yoga-1/20250908T163000Z"}}));
        desktop.server().on(QStringLiteral("POST"), kAgentProxyPath,
                            callReply("apple_calendar_update", "call_3",
                                      {{"event_id", "yoga-1/20250922T163000Z"},
                                       {"start_date", "2025-09-24T18:30:00+02:00"},
                                       {"end_date", "2025-09-24T19:30:00+02:00"}}));
        desktop.server().on(QStringLiteral("POST"), kAgentProxyPath, callReply("apple_calendar_list", "call_4", sixWeeks));
        desktop.server().on(QStringLiteral("POST"), kAgentProxyPath, textReply("C'est fait."));

        QVERIFY(desktop.startAgentMode());
        QVERIFY(desktop.utter());
        QTRY_VERIFY_WITH_TIMEOUT(desktop.waiting() && desktop.timeline.constLast() == QStringLiteral("idle"), 20000);

        const QList<FakeHttpServer::Request> backend = desktop.requestsTo(kAgentProxyPath);
        QCOMPARE(backend.size(), 5);
        auto output = [&](int request) {
            return backend.at(request).json()["messages"].toArray().last()["output"].toString();
        };
        auto yogaLines = [](const QString &listing) {
            QStringList lines = listing.split(QLatin1Char('\n'));
            lines.removeIf([](const QString &line) { return !line.contains(QStringLiteral(". Yoga \u2014 ")); });
            return lines;
        };
        const QStringList first = yogaLines(output(1));
        QCOMPARE(first.size(), 6);
        QVERIFY2(first.at(1).endsWith(QStringLiteral("[id:yoga-1/20250908T163000Z]")), qPrintable(output(1)));
        QCOMPARE(output(2), QStringLiteral("Evenement supprime : Yoga"));
        QCOMPARE(output(3), QStringLiteral("Evenement modifie : Yoga"));
        const QStringList after = yogaLines(output(4));
        QStringList identifiers;
        for (const QString &line : after)
            identifiers.append(line.section(QStringLiteral("[id:"), 1).chopped(1));
        QCOMPARE(identifiers, (QStringList{"yoga-1/20250901T163000Z", "yoga-1/20250915T163000Z", "yoga-1/20250922T163000Z",
                                           "yoga-1/20250929T163000Z", "yoga-1/20251006T163000Z"}));
        QVERIFY2(after.at(2).contains(QStringLiteral("Wed 24 Sep")), qPrintable(after.at(2)));

        QMap<QString, QByteArray> now;
        QDirIterator written(calendars.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (written.hasNext()) {
            QFile file(written.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            now.insert(QDir(calendars.path()).relativeFilePath(file.fileName()), file.readAll());
        }
        QVERIFY(now.take(QStringLiteral("home/yoga.ics")) != before.take(QStringLiteral("home/yoga.ics")));
        QCOMPARE(now, before);
    }

    // The backend refuses or the stream breaks: the user hears why, and agent
    // mode waits for the next utterance.
    void failuresAreSpoken_data()
    {
        QTest::addColumn<Response>("reply");
        QTest::addColumn<QString>("heard");
        QTest::newRow("rate limited") << Response::reply(429, "{\"error\":\"rate\"}")
                                      << QStringLiteral("Limite OpenAI atteinte. Reessaie dans un instant.");
        QTest::newRow("dropped stream")
            << Response::eventStream({sse({{"type", "response.output_text.delta"}, {"delta", "Je cherche"}}),
                                      FakeHttpServer::SseEvent::raw("data: {\"type\":\"response.output_text", 50)})
                   .truncated()
            << QStringLiteral("Sorry, that didn't work. Try again in a moment.");
    }
    void failuresAreSpoken()
    {
        QFETCH(Response, reply);
        QFETCH(QString, heard);
        AgentDesktop desktop;
        QVERIFY(desktop.launch());
        desktop.services.transcribeAs(QStringLiteral("Quel temps fait-il demain ?"));
        desktop.server().on(QStringLiteral("POST"), kAgentProxyPath, reply);

        QVERIFY(desktop.startAgentMode());
        QVERIFY(desktop.utter());
        QTRY_VERIFY_WITH_TIMEOUT(desktop.waiting() && desktop.timeline.constLast() == QStringLiteral("idle"), 20000);
        QCOMPARE(desktop.spoken(), QStringList{heard});
        QVERIFY(desktop.agentMode()->isOn());
        QCOMPARE(desktop.agentMode()->session()->lastAssistantMessage(), heard);
    }

    // Escape while a tool runs: agent mode ends at once, and once the tool
    // answers nothing more is sent or spoken, no call is left unanswered,
    // and the turn lets go of its session.
    void escapeDuringAToolPass()
    {
        AgentDesktop desktop;
        desktop.appContext.tools().addProvider([] {
            return AgentToolList{AgentToolRecords::record(QStringLiteral("drive_search"), &heldTool)};
        });
        QVERIFY(desktop.launch());
        desktop.services.transcribeAs(QStringLiteral("Cherche mes documents de voyage"));
        desktop.server().on(QStringLiteral("POST"), kAgentProxyPath,
                            callReply("drive_search", "call_9", {{"query", "voyage"}}));

        QVERIFY(desktop.startAgentMode());
        QPointer<AgentSession> session = desktop.agentMode()->session();
        QVERIFY(desktop.utter());
        QTRY_VERIFY_WITH_TIMEOUT(toolGate().running, 20000);
        QCOMPARE(session->state(), AgentTurnState::Action);

        QVERIFY(XTestKeyboard::typeChord({XK_Escape}));
        QTRY_VERIFY(!desktop.agentMode()->isOn());
        QVERIFY(!desktop.appContext.speech().isSpeaking());
        emit toolGate().opened();
        QTRY_VERIFY(!session);

        QCOMPARE(desktop.requestsTo(kAgentProxyPath).size(), 1);
        QVERIFY(desktop.spoken().isEmpty());
        QVERIFY(!desktop.appContext.speech().isSpeaking());
        const QList<QJsonObject> &items = desktop.appContext.agentProxy().conversationMessages();
        QCOMPARE(items.constLast(), (QJsonObject{{"type", "function_call_output"},
                                                 {"call_id", "call_9"},
                                                 {"output", "drive_search: action impossible."}}));
    }
};

TARNEL_TEST_IN_GROUP(TstAgentRoad, kPrivateDesktopGroup)
#include "tst_agentroad.moc"
