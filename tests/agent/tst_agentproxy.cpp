/*
 * Tests the agent proxy's conversation layer against a fake HTTP server that answers both the
 * classifier path and the backend agent path from mutable members, so each test sets m_reply or
 * m_classification before it sends. makeProxy wires the proxy's services to lambdas that read the
 * fixture's members, so a test can change the key, base URL or instructions after building the
 * proxy. The helpers read back what reached the server: backendRequests filters the agent path,
 * classifierPrompts keeps the start of each classifier prompt, and chatBody rebuilds the expected
 * request body from the toolset picked for a category. The cases cover the preamble, category
 * choice, tool-result round trips, pairing of calls with outputs, conversation shortening and
 * redirects.
 */
#include "agent/AgentProxy.h"
#include "agent/AgentProxyError.h"
#include "AgentProxyFixtures.h"
#include "AwaitTask.h"
#include "agent/CalendarSummary.h"
#include "FakeHttpServer.h"
#include "agent/NotionWorkspaceSummary.h"
#include "ScopedEnvironment.h"
#include "SkillFixtures.h"
#include "skills/SkillManager.h"
#include "dictation/SystemError.h"
#include "MemorySecretStore.h"
#include "TestRegistry.h"
#include "core/KeychainHelper.h"
#include "agent/ToolsetSelection.h"
#include "core/UserDefaults.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using Response = FakeHttpServer::Response;
using Items = QList<QJsonObject>;
using namespace std::chrono_literals;

namespace {

// Fixed credentials that the header assertions compare against; the ScopedEnvironment members
// below put the same token and app key into the environment.
const QString openAIKey = QStringLiteral("sk-user-0123");
const QByteArray backendToken = "backend-token-abc";
const QByteArray appKey = "app-key-xyz";
const QString classifierPath = QStringLiteral("/v1/chat/completions");
// Fixed instant that the proxy's clock always returns; the Notion cache-age rows are offsets from
// it in seconds, so 86401 before it is one second past a day.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1760000000);

// Builds a chat completion whose first choice's message content is the given text; the classifier
// handler returns it, so the text is the category or topic answer the proxy reads.
Response completion(const QString &content)
{
    return Response::json(QJsonObject{
        {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", content}}}}}}});
}

// Notion summary whose token flag and summary text the test sets directly; refreshes counts calls
// to refreshWorkspaceCache so tests can check when the proxy asks for a refresh.
class FakeNotion : public NotionWorkspaceSummary
{
public:
    bool token = false;
    std::optional<QString> summary;
    int refreshes = 0;

    QCoro::Task<bool> hasToken() const override { co_return token; }
    std::optional<QString> workspaceSummary() const override { return summary; }
    QCoro::Task<void> refreshWorkspaceCache() override
    {
        ++refreshes;
        co_return;
    }
};

// Calendar summary driven the same way: access and summary are set by the test, and refreshes
// counts calls to refreshCalendarsCache.
class FakeCalendars : public CalendarSummary
{
public:
    bool access = false;
    std::optional<QString> summary;
    int refreshes = 0;

    bool hasFullAccess() const override { return access; }
    std::optional<QString> calendarsSummary() const override { return summary; }
    QCoro::Task<void> refreshCalendarsCache() override
    {
        ++refreshes;
        co_return;
    }
};

// Turns a JSON array into a list of objects so it compares directly with an Items list; a
// non-object entry becomes an empty object through toObject.
QList<QJsonObject> objects(const QJsonArray &array)
{
    QList<QJsonObject> list;
    for (const QJsonValue &value : array)
        list << value.toObject();
    return list;
}

// True when every call has exactly one output and every output its call.
bool callsAndOutputsPair(const Items &items)
{
    QStringList calls;
    QStringList outputs;
    for (const QJsonObject &item : items) {
        if (item.value("type") == "function_call")
            calls << item.value("call_id").toString();
        else if (item.value("type") == "function_call_output")
            outputs << item.value("call_id").toString();
    }
    // Sorting makes order irrelevant, and comparing whole lists means a duplicated call id needs a
    // duplicated output; for example calls [c2, c1] and outputs [c1] give false.
    calls.sort();
    outputs.sort();
    return calls == outputs;
}

} // namespace

// Fixture rebuilt by init before each test: a settings file named after the test function, an
// empty skill manager, a fresh fake server, new Notion and calendar fakes, no instructions and the
// key present.
class TstAgentProxy : public QObject
{
    Q_OBJECT

private:
    // One directory for the whole test object; init puts a separate settings file in it for each
    // test function.
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<SkillManager> m_skills;
    QNetworkAccessManager m_network;
    std::unique_ptr<FakeHttpServer> m_server;
    std::shared_ptr<FakeNotion> m_notion;
    std::shared_ptr<FakeCalendars> m_calendars;
    std::optional<QString> m_instructions;
    std::optional<QString> m_key;
    // Keychain over an in-memory secret store.
    KeychainHelper m_keychain{std::make_shared<MemorySecretStore>()};
    QUrl m_base;
    // init does not reset this, so each test sets it directly or through sendAnswered before it
    // sends.
    Response m_reply = Response::reply(500); // the backend's next answer
    Response m_classification; // the classifier model's answer
    // Set the two backend environment variables from the constants above for as long as the
    // fixture lives.
    ScopedEnvironment m_token{"TARNEL_BACKEND_TOKEN", backendToken};
    ScopedEnvironment m_appKey{"TARNEL_BACKEND_APP_KEY", appKey};

    // The callables capture this, so values set on the fixture after the proxy is built are what
    // the proxy gets when it calls them; the clock always returns now and both time-outs are 5
    // seconds.
    std::unique_ptr<AgentProxy> makeProxy()
    {
        AgentProxy::Services services;
        services.keychain = &m_keychain;
        services.openAIKey = [this] { return m_key; };
        services.backendBase = [this] { return m_base; };
        services.skills = m_skills.get();
        services.defaults = m_defaults.get();
        services.network = &m_network;
        services.notion = m_notion;
        services.calendars = m_calendars;
        services.instructions = [this] { return m_instructions; };
        services.clock = [] { return now; };
        services.timeout = 5s;
        services.classifierTimeout = 5s;
        return std::make_unique<AgentProxy>(services);
    }

    // Requests to the agent path in arrival order, classifier requests excluded; lastBody takes
    // the last of them and so needs at least one.
    QList<FakeHttpServer::Request> backendRequests() const
    {
        QList<FakeHttpServer::Request> list;
        for (const auto &request : m_server->requests())
            if (request.path == agentProxyPath)
                list << request;
        return list;
    }

    // Keeps the first 20 characters of the first message of each classifier request, enough to
    // tell the classification prompt from the same-topic prompt.
    QStringList classifierPrompts() const
    {
        QStringList prompts;
        for (const auto &request : m_server->requests())
            if (request.path == classifierPath)
                prompts << request.json()["messages"][0]["content"].toString().left(20);
        return prompts;
    }

    QJsonObject lastBody() const { return backendRequests().constLast().json().object(); }

    // The body every chat request has, for a category.
    QJsonObject chatBody(const QString &category, const Items &messages) const
    {
        // Takes the model and tools from ToolsetSelection for the category, given the fixture's
        // skills and defaults, so tests with skills get the expected model, such as gpt-chef,
        // without hard-coding it.
        const ToolSet toolset = ToolsetSelection::toolsetForCategory(category, *m_skills, *m_defaults);
        QJsonArray array;
        for (const QJsonObject &item : messages)
            array.append(item);
        // No optional members here; tests add language, preferences or custom_prompt themselves
        // when they expect them.
        return {{"action", "chat"}, {"messages", array}, {"model", toolset.model}, {"category", category},
                {"tools", toolset.toolsArray()}};
    }

    // Sets the backend's next answer, sends one message and fails the test on any error; force
    // goes through as sendMessage's second argument, which the category tests show makes a fresh
    // classification.
    void sendAnswered(AgentProxy &proxy, const QString &text, const Response &reply, bool force = false)
    {
        m_reply = reply;
        const auto outcome = awaitTask(proxy.sendMessage(text, force));
        QVERIFY(!outcome.error);
    }

private slots:
    void init()
    {
        // A settings file per test function keeps values set by one test out of the next, since
        // m_dir is shared.
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("settings-%1.conf")
                                                                       .arg(QTest::currentTestFunction())));
        m_skills = std::make_unique<SkillManager>(QString());
        m_server = std::make_unique<FakeHttpServer>();
        // The classifier requests reach this server at classifierPath through the exported
        // variable.
        m_server->exportBaseUrl("TARNEL_OPENAI_URL");
        // The default classification is calendar, which is why tests that never set it expect the
        // calendar category.
        m_classification = completion(QStringLiteral("calendar"));
        // Both handlers return the members at request time, so changing m_classification or
        // m_reply between sends changes the next answer.
        m_server->on(QStringLiteral("POST"), classifierPath, [this](const FakeHttpServer::Request &) { return m_classification; });
        m_server->on(QStringLiteral("POST"), agentProxyPath, [this](const FakeHttpServer::Request &) { return m_reply; });
        m_notion = std::make_shared<FakeNotion>();
        m_calendars = std::make_shared<FakeCalendars>();
        m_instructions.reset();
        m_key = openAIKey;
        m_base = m_server->baseUrl();
    }

    // Every preamble source is present, so the request gets one user item joining the context,
    // instructions, Notion and calendar parts with blank lines, then a fixed acknowledgment, then
    // the message; spoken_language fr adds a language member.
    void firstRequestCarriesThePreamble()
    {
        m_defaults->setValue(QStringLiteral("spoken_language"), QStringLiteral("fr"));
        m_instructions = QStringLiteral("Je m'appelle Léa.\n\nJe vis à Lyon.");
        m_notion->token = true;
        m_notion->summary = QStringLiteral("[Workspace Notion]\nPages : Courses (id: p1)");
        m_calendars->access = true;
        m_calendars->summary = QStringLiteral("[Calendriers]\nTravail");
        auto proxy = makeProxy();
        proxy->setUserContext(QStringLiteral("[Contexte utilisateur]\n[preference] aime le jazz (2 hr. ago)"));

        sendAnswered(*proxy, QStringLiteral("J'ai quoi demain ?"), textReply(QStringLiteral("Rien.")), true);

        // One classifier request, with the classification prompt, because force is true.
        QCOMPARE(classifierPrompts(), QStringList{"Classify into ONE ca"});
        const FakeHttpServer::Request request = backendRequests().constLast();
        QCOMPARE(request.method, QStringLiteral("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Authorization"), "Bearer " + backendToken);
        QCOMPARE(request.header("x-app-key"), appKey);
        QCOMPARE(request.header("x-openai-key"), openAIKey.toUtf8());

        // Order of the preamble parts: user context, then the instructions under their own header,
        // then the Notion summary, then the calendars summary.
        QJsonObject expected = chatBody(
            "calendar",
            {userItem("[Contexte utilisateur]\n[preference] aime le jazz (2 hr. ago)\n\n"
                      "[Instructions personnelles]\nJe m'appelle Léa.\n\nJe vis à Lyon.\n\n"
                      "[Workspace Notion]\nPages : Courses (id: p1)\n\n[Calendriers]\nTravail"),
             assistantItem("Compris, j'en tiens compte."), userItem("J'ai quoi demain ?")});
        expected.insert("language", "fr");
        QCOMPARE(request.json().object(), expected);

        // The preamble is never stored; both caches start refreshing.
        QCOMPARE(proxy->conversationMessages(), (Items{userItem("J'ai quoi demain ?"), assistantItem("Rien.")}));
        QCOMPARE(proxy->currentCategory(), std::optional<QString>("calendar"));
        // No cache timestamp is set, so the Notion refresh follows the "never" row of the
        // cache-age test; the calendar refresh follows access being true.
        QCOMPARE(m_notion->refreshes, 1);
        QCOMPARE(m_calendars->refreshes, 1);
    }

    // An empty preamble means the request holds only the user item; whitespace-only instructions
    // count as none, and a summary appears only when its token or access flag is true.
    void preambleParts_data()
    {
        QTest::addColumn<bool>("notionToken");
        QTest::addColumn<bool>("calendarAccess");
        QTest::addColumn<QString>("instructions");
        QTest::addColumn<QString>("preamble"); // empty: no preamble items
        QTest::newRow("nothing to say") << false << false << "" << "";
        QTest::newRow("blank instructions") << false << false << " \n\n " << "";
        QTest::newRow("summaries without token or access") << false << false << "" << "";
        QTest::newRow("instructions alone") << false << false << "Tutoie-moi."
                                            << "[Instructions personnelles]\nTutoie-moi.";
        QTest::newRow("calendar alone") << false << true << "" << "[Calendriers]\nPerso";
        QTest::newRow("notion alone") << true << false << "" << "[Workspace Notion]\nPages : A (id: 1)";
    }

    void preambleParts()
    {
        QFETCH(bool, notionToken);
        QFETCH(bool, calendarAccess);
        QFETCH(QString, instructions);
        QFETCH(QString, preamble);
        m_notion->token = notionToken;
        m_notion->summary = QStringLiteral("[Workspace Notion]\nPages : A (id: 1)");
        m_calendars->access = calendarAccess;
        m_calendars->summary = QStringLiteral("[Calendriers]\nPerso");
        m_instructions = instructions;
        auto proxy = makeProxy();

        sendAnswered(*proxy, QStringLiteral("Salut"), textReply(QStringLiteral("Salut !")), true);

        Items messages{userItem("Salut")};
        // The preamble item and the acknowledgment go before the user item only for rows that
        // expect a preamble.
        if (!preamble.isEmpty())
            messages = Items{userItem(preamble), assistantItem("Compris, j'en tiens compte.")} + messages;
        QCOMPARE(objects(lastBody()["messages"].toArray()), messages);
        // Each cache is refreshed once only when its token or access flag is set, whatever the
        // instructions.
        QCOMPARE(m_notion->refreshes, notionToken ? 1 : 0);
        QCOMPARE(m_calendars->refreshes, calendarAccess ? 1 : 0);
    }

    // The timestamp is stored in seconds; none or zero refreshes, 3600 and exactly 86400 seconds
    // old keep the cache, 86401 refreshes, so a refresh needs strictly more than a day.
    void notionCacheRefreshesWhenOlderThanADay_data()
    {
        QTest::addColumn<QVariant>("refreshedAt");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("never") << QVariant() << 1;
        QTest::newRow("zero") << QVariant(0) << 1;
        QTest::newRow("an hour ago") << QVariant(now.toSecsSinceEpoch() - 3600) << 0;
        QTest::newRow("exactly a day ago") << QVariant(now.toSecsSinceEpoch() - 86400) << 0;
        QTest::newRow("a day and a second ago") << QVariant(now.toSecsSinceEpoch() - 86401) << 1;
    }

    void notionCacheRefreshesWhenOlderThanADay()
    {
        QFETCH(QVariant, refreshedAt);
        QFETCH(int, refreshes);
        m_defaults->setValue(QStringLiteral("notion_workspace_cache_timestamp"), refreshedAt);
        m_notion->token = true;
        auto proxy = makeProxy();
        sendAnswered(*proxy, QStringLiteral("Salut"), textReply(QStringLiteral("Salut !")), true);
        QCOMPARE(m_notion->refreshes, refreshes);
    }

    // After a 500 on the forced first message, the second, unforced send asks the topic question
    // and sends no preamble, even though instructions are set.
    void followUpAfterAFailedFirstMessage()
    {
        m_instructions = QStringLiteral("Tutoie-moi.");
        auto proxy = makeProxy();
        m_reply = Response::reply(500, "oops");
        const auto failed = awaitTask(proxy->sendMessage(QStringLiteral("Premier"), true));
        QCOMPARE(failed.errorAs<AgentProxyError>()->description(), QStringLiteral("Erreur serveur (500)"));
        // The failed send keeps its user item but stores no assistant item.
        QCOMPARE(proxy->conversationMessages(), Items{userItem("Premier")});

        m_classification = completion(QStringLiteral("same"));
        sendAnswered(*proxy, QStringLiteral("Second"), textReply(QStringLiteral("D'accord.")));

        // A topic test, not a new classification, and no preamble.
        QCOMPARE(classifierPrompts(), (QStringList{"Classify into ONE ca", "The user is currentl"}));
        // The category from the first classification stays, and the two user items follow each
        // other with nothing between them.
        QCOMPARE(lastBody(), chatBody("calendar", {userItem("Premier"), userItem("Second")}));
        QCOMPARE(proxy->conversationMessages(),
                 (Items{userItem("Premier"), userItem("Second"), assistantItem("D'accord.")}));
    }

    // With force the answer becomes the category; without force and with a current category the
    // topic prompt runs, where SAME (capitals here, lowercase elsewhere) or the current name keeps
    // it and another name switches; with neither, no classifier request and general.
    void decidesTheCategory_data()
    {
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("current"); // "-" for none
        QTest::addColumn<QString>("answer"); // the classifier model's answer
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("classifierRequests");
        QTest::newRow("first message") << true << "music" << "email" << "email" << 1;
        QTest::newRow("same topic") << false << "music" << "SAME" << "music" << 1;
        QTest::newRow("answers the current one") << false << "music" << "music" << "music" << 1;
        QTest::newRow("switch") << false << "music" << "email" << "email" << 1;
        QTest::newRow("no category yet") << false << "-" << "email" << "general" << 0;
    }

    void decidesTheCategory()
    {
        QFETCH(bool, force);
        QFETCH(QString, current);
        QFETCH(QString, answer);
        QFETCH(QString, category);
        QFETCH(int, classifierRequests);
        m_classification = completion(answer);
        auto proxy = makeProxy();
        if (current != QLatin1String("-"))
            proxy->setCurrentCategory(current);
        sendAnswered(*proxy, QStringLiteral("Mets du jazz"), textReply(QStringLiteral("OK")), force);
        QCOMPARE(classifierPrompts().size(), classifierRequests);
        QCOMPARE(lastBody()["category"].toString(), category);
        QCOMPARE(proxy->currentCategory(), std::optional<QString>(category));
    }

    // The first reply is a call, stored after the user item; sendToolResults then sends the
    // conversation plus an output item under the category chosen first.
    void toolResultsGoBackInTheSameCategory()
    {
        auto proxy = makeProxy();
        sendAnswered(*proxy, QStringLiteral("Note le pain"),
                     callReply("fc_1", "notes_create", "call_1", "{\"title\":\"pain\"}"), true);
        QCOMPARE(proxy->conversationMessages(),
                 (Items{userItem("Note le pain"), callItem("fc_1", "call_1", "notes_create", "{\"title\":\"pain\"}")}));

        m_reply = textReply(QStringLiteral("C'est noté."));
        const auto outcome = awaitTask(proxy->sendToolResults({ToolResult{"call_1", "Note créée dans Notes"}}));
        // describe gives one "text:" entry per text event of the reply.
        QCOMPARE(describe(*outcome.value), QStringList{"text:C'est noté."});

        // Sending tool results makes no further classifier request.
        QCOMPARE(classifierPrompts().size(), 1);
        const FakeHttpServer::Request request = backendRequests().constLast();
        QCOMPARE(request.header("Authorization"), "Bearer " + backendToken);
        QCOMPARE(request.header("x-app-key"), appKey);
        QCOMPARE(request.header("x-openai-key"), openAIKey.toUtf8());
        QCOMPARE(request.json().object(),
                 chatBody("calendar", {userItem("Note le pain"),
                                       callItem("fc_1", "call_1", "notes_create", "{\"title\":\"pain\"}"),
                                       outputItem("call_1", "Note créée dans Notes")}));
        QCOMPARE(proxy->conversationMessages().constLast(), assistantItem("C'est noté."));

        // No results: the conversation goes again as it is.
        const auto again = awaitTask(proxy->sendToolResults({}));
        QVERIFY(!again.error);
        // Four items: user, call, output and the stored assistant text; an empty result list adds
        // no output item.
        QCOMPARE(objects(lastBody()["messages"].toArray()).size(), 4);
    }

    // The classifier's answer picks the skill: a lowercase answer matches a skill's name, as
    // "coach cuisine" for Coach Cuisine, and "travel" matches the skill serving that category.
    void skillsBringTheirPreferencesAndPrompt_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QJsonObject>("skillMembers"); // "preferences" and "custom_prompt" expected
        QTest::newRow("skill chosen by name")
            << "coach cuisine"
            << QJsonObject{{"preferences", "régime : végétarien\nportions : 2"}, {"custom_prompt", "Tu es chef."}};
        QTest::newRow("skill by name, empty prompt, no preferences")
            << "muet" << QJsonObject{{"custom_prompt", ""}};
        QTest::newRow("skill serving a category") << "travel" << QJsonObject{{"preferences", "budget : serré"}};
        QTest::newRow("no skill") << "email" << QJsonObject{};
    }

    void skillsBringTheirPreferencesAndPrompt()
    {
        QFETCH(QString, answer);
        QFETCH(QJsonObject, skillMembers);
        Skill cuisine = makeSkill(QStringLiteral("Coach Cuisine"), std::nullopt, {}, QStringLiteral("gpt-chef"));
        cuisine.prompt = QStringLiteral("Tu es chef.");
        // Values are trimmed and blank ones dropped before being joined as "key : value" lines: "
        // végétarien " becomes "régime : végétarien" and "vide" is left out.
        cuisine.preferences = {{"régime", " végétarien "}, {"vide", "  "}, {"portions", "2"}};
        m_skills->add(cuisine);
        // Muet has no prompt or preferences; chosen by name it still sends an empty custom_prompt
        // but no preferences member.
        m_skills->add(makeSkill(QStringLiteral("Muet")));
        // Chosen through its category, this skill sends its preferences but not its prompt, as the
        // travel row expects no custom_prompt.
        Skill trips = makeSkill(QStringLiteral("Voyages"), QStringLiteral("travel"));
        trips.prompt = QStringLiteral("never sent");
        trips.preferences = {{"budget", "serré\n"}};
        m_skills->add(trips);
        m_classification = completion(answer);
        auto proxy = makeProxy();

        sendAnswered(*proxy, QStringLiteral("Une recette de risotto"), textReply(QStringLiteral("Volontiers.")), true);

        QJsonObject expected = chatBody(answer, {userItem("Une recette de risotto")});
        for (auto it = skillMembers.begin(); it != skillMembers.end(); ++it)
            expected.insert(it.key(), it.value());
        QCOMPARE(lastBody(), expected);
        // Chosen by name, the skill's own model is the one the backend receives.
        if (answer == QLatin1String("coach cuisine"))
            QCOMPARE(lastBody()["model"].toString(), QStringLiteral("gpt-chef"));
    }

    // A missing or empty key stops both kinds of send; tool results with a key but no current
    // category fail with no active conversation.
    void refusesWithoutKeyOrConversation_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<bool>("toolResults");
        QTest::addColumn<QString>("category"); // "-" for none
        QTest::addColumn<QString>("error");
        const QString noKey = QStringLiteral("Cle OpenAI manquante. Configure-la dans les reglages.");
        QTest::newRow("message, no key") << std::optional<QString>() << false << "-" << noKey;
        QTest::newRow("message, empty key") << std::optional<QString>("") << false << "-" << noKey;
        QTest::newRow("results, no key") << std::optional<QString>() << true << "music" << noKey;
        QTest::newRow("results, no conversation") << std::optional<QString>(openAIKey) << true << "-"
                                                  << "Pas de conversation active";
    }

    void refusesWithoutKeyOrConversation()
    {
        QFETCH(std::optional<QString>, key);
        QFETCH(bool, toolResults);
        QFETCH(QString, category);
        QFETCH(QString, error);
        m_key = key;
        auto proxy = makeProxy();
        if (category != QLatin1String("-"))
            proxy->setCurrentCategory(category);
        const auto outcome = toolResults ? awaitTask(proxy->sendToolResults({ToolResult{"call_1", "ok"}}))
                                         : awaitTask(proxy->sendMessage(QStringLiteral("Bonjour"), true));
        QCOMPARE(outcome.errorAs<AgentProxyError>()->description(), error);
        // Refused sends make no request at all, classifier included, and store nothing.
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(proxy->conversationMessages().isEmpty());
    }

    // Empty, scheme-less, file-scheme and unparseable bases each end in InvalidURL with no backend
    // request.
    void aBaseThatIsNotAURLFailsTheRequest_data()
    {
        QTest::addColumn<QUrl>("base");
        QTest::newRow("empty") << QUrl();
        QTest::newRow("no scheme") << QUrl(QStringLiteral("backend.example"));
        QTest::newRow("not http") << QUrl(QStringLiteral("file:///etc"));
        QTest::newRow("malformed") << QUrl(QStringLiteral("http://[::1"));
    }

    void aBaseThatIsNotAURLFailsTheRequest()
    {
        QFETCH(QUrl, base);
        m_base = base;
        auto proxy = makeProxy();
        const auto outcome = awaitTask(proxy->sendMessage(QStringLiteral("Bonjour"), true));
        QCOMPARE(outcome.errorAs<AgentProxyError>()->kind(), AgentProxyError::Kind::InvalidURL);
        QVERIFY(backendRequests().isEmpty());
    }

    // The stream breaks after one completed call: the error is a SystemError, and the stored call
    // gets an output "memory: action impossible." so it is answered.
    void aFailedRequestAnswersTheCallsItStored()
    {
        auto proxy = makeProxy();
        // The connection breaks a moment after the call, as a network does.
        m_reply = Response::eventStream({callAdded("fc_1", "memory", "call_1"), argumentsDelta("{}", "fc_1"),
                                         callDone("fc_1"), later(textDelta("et"), 20)})
                      .truncated();
        const auto outcome = awaitTask(proxy->sendMessage(QStringLiteral("Souviens-toi"), true));
        QVERIFY(outcome.errorAs<SystemError>());
        const Items afterFailure{userItem("Souviens-toi"), callItem("fc_1", "call_1", "memory", "{}"),
                                 outputItem("call_1", "memory: action impossible.")};
        QCOMPARE(proxy->conversationMessages(), afterFailure);

        // The next message carries the call, its made-up output and the new user item, keeping
        // every call paired.
        sendAnswered(*proxy, QStringLiteral("Alors ?"), textReply(QStringLiteral("Désolé.")));
        QCOMPARE(objects(lastBody()["messages"].toArray()), afterFailure + Items{userItem("Alors ?")});
    }

    // One reply stores two calls; only call_1 gets a result back.
    void callsLeftWithoutResultAreAnswered()
    {
        auto proxy = makeProxy();
        sendAnswered(*proxy, QStringLiteral("Deux choses"),
                     Response::eventStream({callAdded("fc_1", "timer_start", "call_1"), argumentsDelta("{}", "fc_1"),
                                            callDone("fc_1"), callAdded("fc_2", "notes_create", "call_2"),
                                            argumentsDelta("{}", "fc_2"), callDone("fc_2"), done()}),
                     true);

        // Only one result comes back: the other call is answered before sending.
        m_reply = callReply("fc_3", "web_search", "call_3", "{\"q\":\"x\"}");
        QVERIFY(!awaitTask(proxy->sendToolResults({ToolResult{"call_1", "Minuteur lancé"}})).error);
        // mid(1) skips the user item; both calls come first, then the supplied output for call_1
        // and the made-up one for call_2.
        QCOMPARE(objects(lastBody()["messages"].toArray()).mid(1),
                 (Items{callItem("fc_1", "call_1", "timer_start", "{}"), callItem("fc_2", "call_2", "notes_create", "{}"),
                        outputItem("call_1", "Minuteur lancé"), outputItem("call_2", "notes_create: action impossible.")}));

        // The tool pass stops there (the follow-up limit): the next message
        // answers the call the reply asked for before the user's item.
        sendAnswered(*proxy, QStringLiteral("Autre chose"), textReply(QStringLiteral("Oui ?")));
        const Items sent = objects(lastBody()["messages"].toArray());
        // The last three items: the call the previous reply asked for, its made-up output, then
        // the new user item.
        QCOMPARE(sent.mid(sent.size() - 3),
                 (Items{callItem("fc_3", "call_3", "web_search", "{\"q\":\"x\"}"),
                        outputItem("call_3", "web_search: action impossible."), userItem("Autre chose")}));
        QVERIFY(callsAndOutputsPair(proxy->conversationMessages()));
    }

    void longConversationsAreShortenedAtUserItems()
    {
        auto proxy = makeProxy();
        // "same" keeps the calendar category for every unforced send after the first.
        m_classification = completion(QStringLiteral("same"));
        // 19 exchanges make 38 items, the 20th makes 40: nothing shortened.
        for (int i = 0; i < 20; ++i)
            sendAnswered(*proxy, QStringLiteral("q%1").arg(i), textReply(QStringLiteral("a%1").arg(i)), i == 0);
        QCOMPARE(proxy->conversationMessages().size(), 40);
        const Items before = proxy->conversationMessages();

        sendAnswered(*proxy, QStringLiteral("q20"), textReply(QStringLiteral("a20")));
        // The request carried the whole conversation.
        QCOMPARE(objects(lastBody()["messages"].toArray()), before + Items{userItem("q20")});
        // Kept: the opening up to the last user item among its first six, and
        // the recent part from its first user item among the last 30.
        const Items all = before + Items{userItem("q20")};
        // all has 41 items. The first six run q0 a0 q1 a1 q2 a2; the last user item among them is
        // q2 at index 4, so indices 0 to 3 stay. The last 30 start at index 11, a5, so the first
        // user item is q6 at 12; 4 + 29 + a20 gives 34.
        QCOMPARE(proxy->conversationMessages(), all.mid(0, 4) + all.mid(12) + Items{assistantItem("a20")});
    }

    void shorteningNeverSeparatesACallFromItsOutput()
    {
        // The plain 5 + 30 cut would fall inside a tool pass at both ends:
        // after the two calls of "q1" and on an output in the recent part.
        Items items{userItem("q0"),  assistantItem("a0"), userItem("q1"),
                    callItem("f1", "c1", "memory", "{}"), callItem("f2", "c2", "memory", "{}"),
                    outputItem("c1", "ok"), outputItem("c2", "ok"), assistantItem("a1"), assistantItem("a1b")};
        // After nine opening items, each pass adds a user item, a call and its output; the loop
        // stops at 42 items.
        for (int i = 10; items.size() < 40; ++i) {
            const QString n = QString::number(i);
            items << userItem("q" + n) << callItem("f" + n, "c" + n, "memory", "{}") << outputItem("c" + n, "ok");
        }
        // Cutting to 40 leaves q20 as item 39 without its call and output, then "new" makes 41.
        items = items.mid(0, 40);
        items << userItem("new");
        // Index 11 of 41 is the output of c10, so a plain cut to the last 30 would start with an
        // output whose call was dropped.
        QCOMPARE(items.at(items.size() - 30).value("type").toString(), QStringLiteral("function_call_output"));
        const Items kept = AgentProxy::shortened(items);
        QVERIFY(kept.size() <= 35);
        QCOMPARE(kept.constFirst(), userItem("q0"));
        QCOMPARE(kept.constLast(), userItem("new"));
        QVERIFY(callsAndOutputsPair(kept));
        // The opening stops before the tool pass of "q1".
        QCOMPARE(kept.mid(0, 2), (Items{userItem("q0"), assistantItem("a0")}));
        QCOMPARE(kept.at(2).value("role").toString(), QStringLiteral("user"));
        // The recent part starts at q11, index 12, the first user item after that output: 29
        // items, 31 kept in all.
        QCOMPARE(kept.mid(2), items.mid(items.size() - 29));
    }

    // The backend token and the OpenAI key go to the backend only: a redirect
    // elsewhere is not followed.
    void theCredentialsNeverFollowARedirect()
    {
        FakeHttpServer elsewhere;
        elsewhere.on(QStringLiteral("POST"), agentProxyPath, textReply(QStringLiteral("Rien.")));
        auto proxy = makeProxy();

        // The 307 points at a second server that would answer normally; the send must fail, with
        // that server seeing no request.
        m_reply = Response::reply(307).withHeader("Location", elsewhere.url(agentProxyPath).toEncoded());
        const auto outcome = awaitTask(proxy->sendMessage(QStringLiteral("Bonjour"), true));

        QVERIFY(outcome.error);
        QCOMPARE(backendRequests().size(), 1);
        QCOMPARE(elsewhere.requestCount(), 0);
    }
};

TARNEL_TEST(TstAgentProxy)
#include "tst_agentproxy.moc"
