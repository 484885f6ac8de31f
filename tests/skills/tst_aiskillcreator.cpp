/*
 * Tests AISkillCreatorViewModel against a FakeHttpServer that stands in for the chat-completions
 * endpoint. Each row gets a new server whose base URL is exported to the environment before the
 * model is built. The model shares a QNetworkAccessManager and a keychain over an in-memory store,
 * and gets a key-provider lambda and a completion callback that appends to m_done each skill
 * handed over, or an empty optional on close. generate() clicks Generate and waits until the run
 * ends, so checks after it see a finished outcome. Rows cover which descriptions enable the
 * button, the exact request, how replies map to skills or error texts in French and English,
 * redirects, transport failures, retry and closing.
 */
#include "core/TextLanguage.h"
#include "skills/AISkillCreatorViewModel.h"
#include "core/KeychainHelper.h"
#include "FakeHttpServer.h"
#include "MemorySecretStore.h"
#include "core/Localization.h"
#include "TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>

#include <memory>

using Response = FakeHttpServer::Response;

namespace {

// The only route the fake server answers for the model's requests.
const QString completionsPath = QStringLiteral("/v1/chat/completions");
// Upper bound, in milliseconds, for any wait on a generation; waits stop earlier once the
// condition holds.
constexpr int waitMs = 10000;

// A prompt of `count` user-perceived characters, the first being `first`.
QString promptOf(int count, const QString &first = QStringLiteral("a"))
{
    // Only first may span several code units, so the QString size can exceed count while the
    // character count is exactly count. For example, promptOf(200, "🏃🏽") holds 203 QChars but 200
    // characters.
    return first + QString(count - 1, QLatin1Char('b'));
}

// A complete, well-formed answer. Its prompt starts with a space, which request expects to find
// untouched in the skill, and it has 250 characters, above the 200 that outcomes shows to be the
// minimum.
QJsonObject goodSkill()
{
    return QJsonObject{
        {QStringLiteral("name"), QStringLiteral("Coach Cuisine")},
        {QStringLiteral("icon"), QStringLiteral("🍳")},
        {QStringLiteral("keywords"), QStringLiteral("recette, cuisine, cooking")},
        {QStringLiteral("examples"), QJsonArray{QStringLiteral("une recette pour ce soir"), QStringLiteral("a pasta recipe")}},
        {QStringLiteral("prompt"), QStringLiteral(" ") + promptOf(250)},
        {QStringLiteral("toolGroups"), QJsonArray{QStringLiteral("web"), QStringLiteral("notes")}},
        {QStringLiteral("ttsInstruction"), QStringLiteral("Voix chaleureuse.")},
    };
}

QString text(const QJsonObject &object)
{
    // Compact JSON text, used as the assistant message's string content.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

Response chatReply(const QJsonValue &content)
{
    // Wraps content as the first choice's assistant message. content may be any JSON value, so
    // rows can send null or a non-text answer.
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    return Response::json(QJsonObject{
        {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}}}}});
}

} // namespace

class TstAISkillCreator : public QObject
{
    Q_OBJECT

private:
    QNetworkAccessManager m_network;
    std::unique_ptr<FakeHttpServer> m_server;
    // One entry per completion callback: a skill, or an empty optional when the model was closed.
    QList<std::optional<Skill>> m_done;
    // Not asked: the models are handed their key.
    KeychainHelper m_keychain{std::make_shared<MemorySecretStore>()};

    // key is returned by the provider each time it is asked. An empty optional stands for no
    // stored item and an empty string for an empty one. timeoutMs defaults to the model's own
    // constant; transportFailures shortens it.
    std::unique_ptr<AISkillCreatorViewModel> makeModel(std::optional<QString> key = QStringLiteral("sk-test"),
                                                       int timeoutMs = AISkillCreatorViewModel::requestTimeoutMs)
    {
        return std::make_unique<AISkillCreatorViewModel>(
            m_network, m_keychain, [this](const std::optional<Skill> &skill) { m_done.append(skill); },
            [key] { return key; }, timeoutMs);
    }

    // Clicks Generate and waits until the generation failed or handed over its skill.
    static bool generate(AISkillCreatorViewModel &model, QList<std::optional<Skill>> &done)
    {
        // The count is taken before the click, so the wait also works when m_done already holds
        // entries from an earlier run.
        const qsizetype before = done.size();
        model.generateClicked();
        // Returns false when neither condition holds within waitMs.
        return QTest::qWaitFor([&] { return !model.isGenerating() || done.size() > before; }, waitMs);
    }

private slots:
    // The fixed texts checked below are the French ones unless a case says.
    void initTestCase() { TextLanguage::setAppLanguage(QStringLiteral("fr")); }
    // Passing an empty optional restores the default language for later test classes.
    void cleanupTestCase() { TextLanguage::setAppLanguage(std::nullopt); }

    void init()
    {
        // A new server per row, so request counts and handlers never leak between rows.
        m_done.clear();
        m_server = std::make_unique<FakeHttpServer>();
        // transportFailures overwrites this variable with a closed port, and the next init exports
        // the fake server's URL again.
        m_server->exportBaseUrl("TARNEL_OPENAI_URL");
    }

    void cleanup() { m_server.reset(); }

    void fixedInstructionTexts()
    {
        // The byte sizes pin the fixed instruction texts, so any edit to them shows up here.
        // request checks that the description sits exactly between head and tail.
        QCOMPARE(AISkillCreatorViewModel::promptHead().toUtf8().size(), 1008);
        QCOMPARE(AISkillCreatorViewModel::promptTail().toUtf8().size(), 4318);
        QVERIFY(AISkillCreatorViewModel::promptHead().endsWith(QStringLiteral("User's description: ")));
        QVERIFY(AISkillCreatorViewModel::promptTail().startsWith(QStringLiteral("\n\nAvailable tool groups")));
    }

    void generateAllowed_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("empty") << QString() << false;
        // Spaces, tabs, no-break spaces and em spaces all count as empty, while a lone line feed
        // is allowed.
        QTest::newRow("spaces and tabs") << QStringLiteral("  \t ") << false;
        QTest::newRow("no-break and em spaces") << QStringLiteral("\u00a0\u2003") << false;
        QTest::newRow("one line feed") << QStringLiteral("\n") << true;
        QTest::newRow("words") << QStringLiteral(" un coach ") << true;
    }

    void generateAllowed()
    {
        QFETCH(QString, description);
        QFETCH(bool, allowed);
        const auto model = makeModel();
        model->setDescription(description);
        QCOMPARE(model->canGenerate(), allowed);
        // Clicking starts a run only in the rows where the button is enabled.
        model->generateClicked();
        QCOMPARE(model->isGenerating(), allowed);
    }

    void missingKeyFailsAtOnce_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("no item") << false;
        QTest::newRow("empty item") << true;
    }

    void missingKeyFailsAtOnce()
    {
        QFETCH(bool, stored);
        // Both a missing item and an empty one must fail the same way.
        const auto model = makeModel(stored ? std::optional<QString>(QString()) : std::nullopt);
        model->setDescription(QStringLiteral("un coach"));
        model->generateClicked();
        QCOMPARE(model->error(), L(QStringLiteral("api_key_error")));
        QVERIFY(!model->isGenerating());
        // Gives any queued request a chance to go out before checking that none reached the
        // server.
        QCoreApplication::processEvents();
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(m_done.isEmpty());
    }

    void request()
    {
        m_server->on(QStringLiteral("POST"), completionsPath, chatReply(text(goodSkill())));
        // The key contains a space, and the Authorization check expects it sent verbatim after
        // "Bearer ".
        const auto model = makeModel(QStringLiteral("sk-test key"));
        // Leading spaces and the trailing line feed are sent untrimmed between head and tail.
        const QString description = QStringLiteral("  un coach cuisine\n");
        model->setDescription(description);
        QVERIFY(generate(*model, m_done));

        QCOMPARE(m_server->requestCount(), 1);
        const FakeHttpServer::Request sent = m_server->lastRequest();
        QCOMPARE(sent.method, QStringLiteral("POST"));
        QCOMPARE(sent.path, completionsPath);
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer sk-test key"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = sent.json().object();
        // Exactly four members: model, max_completion_tokens, temperature and messages.
        QCOMPARE(body.size(), 4);
        QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("gpt-5.4-nano"));
        QCOMPARE(body.value(QStringLiteral("max_completion_tokens")).toDouble(), 1500.0);
        // Checks the raw body so the token limit is written as an integer, not as a number with a
        // decimal point.
        QVERIFY(!sent.body.contains("1500."));
        QCOMPARE(body.value(QStringLiteral("temperature")).toDouble(), 0.7);
        const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().toObject().value(QStringLiteral("role")).toString(), QStringLiteral("user"));
        QCOMPARE(messages.first().toObject().value(QStringLiteral("content")).toString(),
                 AISkillCreatorViewModel::promptHead() + description + AISkillCreatorViewModel::promptTail());

        QCOMPARE(m_done.size(), 1);
        QVERIFY(m_done.first().has_value());
        const Skill &skill = *m_done.first();
        // The skill gets an id and a positive creation time of its own; category, model and
        // preferences stay unset.
        QVERIFY(!skill.id.isNull());
        QCOMPARE(skill.name, QStringLiteral("Coach Cuisine"));
        QCOMPARE(skill.icon, QStringLiteral("🍳"));
        QCOMPARE(skill.prompt, QStringLiteral(" ") + promptOf(250));
        QCOMPARE(skill.keywords, QStringLiteral("recette, cuisine, cooking"));
        QCOMPARE(skill.examples, QStringList({"une recette pour ce soir", "a pasta recipe"}));
        QCOMPARE(skill.toolGroups, QStringList({"web", "notes"}));
        QVERIFY(skill.isEnabled);
        QVERIFY(!skill.isBuiltIn);
        QVERIFY(!skill.category);
        QVERIFY(!skill.model);
        QVERIFY(skill.preferences.isEmpty());
        QVERIFY(skill.createdAt > 0);
        QVERIFY(model->error().isEmpty());
    }

    void keyGoesNoFurtherThanItsOwnHost_data()
    {
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("redirect to another host") << false;
        QTest::newRow("redirect on the same host") << true;
    }

    void keyGoesNoFurtherThanItsOwnHost()
    {
        QFETCH(bool, sameOrigin);
        FakeHttpServer other;
        // The redirect points either back at the same server or at a second one on another port.
        FakeHttpServer &target = sameOrigin ? *m_server : other;
        const QString movedPath = QStringLiteral("/moved/chat/completions");
        // A 307 keeps the POST and its body, so only the host decides whether the key goes along.
        m_server->on(QStringLiteral("POST"), completionsPath,
                     Response::reply(307).withHeader("Location", target.url(movedPath).toEncoded()));
        target.on(QStringLiteral("POST"), movedPath, chatReply(text(goodSkill())));
        const auto model = makeModel(QStringLiteral("sk-secret"));
        model->setDescription(QStringLiteral("un coach"));
        QVERIFY(generate(*model, m_done));

        if (sameOrigin) {
            // Followed as before, key and all.
            QCOMPARE(target.lastRequest().path, movedPath);
            QCOMPARE(target.lastRequest().header("Authorization"), QByteArray("Bearer sk-secret"));
            QCOMPARE(m_done.size(), 1);
        } else {
            // Not followed: the other host hears nothing, least of all the key.
            QCOMPARE(other.requestCount(), 0);
            QVERIFY(m_done.isEmpty());
            QVERIFY(!model->error().isEmpty());
        }
    }

    void outcomes_data()
    {
        QTest::addColumn<Response>("reply");
        QTest::addColumn<QString>("error"); // empty: the skill is handed over
        // When true, the error must start with the given text and carry some detail after it.
        QTest::addColumn<bool>("errorIsPrefix");

        const QString good = text(goodSkill());
        // The prefix of failures that append the underlying detail.
        const QString erreur = QStringLiteral("Erreur : ");
        const QString tooShort = L(QStringLiteral("skills_ai_too_short"));
        QJsonObject withPrompt = goodSkill();

        QTest::newRow("plain object") << chatReply(good) << QString() << false;
        // A fence marked with lowercase json, with whitespace around it, is accepted; the same
        // fence in capitals is refused below.
        QTest::newRow("json fence") << chatReply("\n```json\n" + good + "\n```  ") << QString() << false;
        QTest::newRow("JSON fence in capitals") << chatReply("```JSON\n" + good + "\n```") << erreur << true;
        QTest::newRow("text before the object") << chatReply("Voici le skill : " + good) << erreur << true;
        QTest::newRow("answer is a number") << chatReply(QStringLiteral("42")) << erreur << true;
        // A JSON array where an object is expected gives the exact format error, not the prefixed
        // one.
        QTest::newRow("answer is an array") << chatReply("[" + good + "]") << QStringLiteral("Erreur format") << false;
        // A non-JSON HTTP body fails with the prefix and a detail.
        QTest::newRow("reply not JSON") << Response::reply(502, "<html>Bad gateway</html>", "text/html") << erreur
                                        << true;
        // JSON replies without a usable text message, whether from an error status, no choices, an
        // array or null content, all give the plain generation error.
        QTest::newRow("refused key")
            << Response::json(QJsonObject{{QStringLiteral("error"),
                                           QJsonObject{{QStringLiteral("message"), QStringLiteral("Incorrect API key")},
                                                       {QStringLiteral("code"), QStringLiteral("invalid_api_key")}}}},
                              401)
            << QStringLiteral("Erreur generation") << false;
        QTest::newRow("no choices") << Response::json(QJsonObject{{QStringLiteral("choices"), QJsonArray{}}})
                                    << QStringLiteral("Erreur generation") << false;
        QTest::newRow("reply is an array") << Response::json(QJsonArray{1}) << QStringLiteral("Erreur generation")
                                           << false;
        QTest::newRow("content not text") << chatReply(QJsonValue::Null) << QStringLiteral("Erreur generation") << false;

        // withPrompt is reused from here on: each insert replaces the prompt of the previous row.
        withPrompt.remove(QStringLiteral("prompt"));
        QTest::newRow("prompt missing") << chatReply(text(withPrompt)) << tooShort << false;
        withPrompt.insert(QStringLiteral("prompt"), QJsonArray{promptOf(300)});
        QTest::newRow("prompt not text") << chatReply(text(withPrompt)) << tooShort << false;
        withPrompt.insert(QStringLiteral("prompt"), promptOf(199, QStringLiteral("e\u0301")));
        QTest::newRow("199 characters, one accented") << chatReply(text(withPrompt)) << tooShort << false;
        // A multi-code-point emoji counts as one character, so 199 characters are still too short.
        withPrompt.insert(QStringLiteral("prompt"), promptOf(199, QStringLiteral("👩🏽‍🍳")));
        QTest::newRow("199 characters, one emoji") << chatReply(text(withPrompt)) << tooShort << false;
        withPrompt.insert(QStringLiteral("prompt"), promptOf(200, QStringLiteral("🏃🏽")));
        // 200 characters is the first accepted length.
        QTest::newRow("200 characters, one emoji") << chatReply(text(withPrompt)) << QString() << false;
    }

    void outcomes()
    {
        QFETCH(Response, reply);
        QFETCH(QString, error);
        QFETCH(bool, errorIsPrefix);

        m_server->on(QStringLiteral("POST"), completionsPath, reply);
        const auto model = makeModel();
        model->setDescription(QStringLiteral("un coach cuisine"));
        QVERIFY(generate(*model, m_done));
        // Exactly one request, even on failure: nothing is retried on its own.
        QCOMPARE(m_server->requestCount(), 1);

        if (error.isEmpty()) {
            QCOMPARE(m_done.size(), 1);
            QVERIFY(m_done.first().has_value());
            QVERIFY(model->error().isEmpty());
            return;
        }
        QVERIFY(m_done.isEmpty());
        QVERIFY(!model->isGenerating());
        // A failure keeps the description so the user can try again.
        QCOMPARE(model->description(), QStringLiteral("un coach cuisine"));
        if (errorIsPrefix) {
            QVERIFY2(model->error().startsWith(error) && model->error().size() > error.size(), qPrintable(model->error()));
        } else {
            QCOMPARE(model->error(), error);
        }
    }

    // An English session reads the failures in English.
    void englishFailureTexts_data()
    {
        QTest::addColumn<Response>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("errorIsPrefix");
        QTest::newRow("no choices") << Response::json(QJsonObject{{QStringLiteral("choices"), QJsonArray{}}})
                                    << QStringLiteral("Generation error") << false;
        QTest::newRow("answer is an array") << chatReply("[" + text(goodSkill()) + "]") << QStringLiteral("Format error")
                                            << false;
        QTest::newRow("reply not JSON") << Response::reply(502, "<html>Bad gateway</html>", "text/html")
                                        << QStringLiteral("Error: ") << true;
    }

    // Calls outcomes() with this function's rows, which QFETCH reads because the current row
    // belongs to this data table. French is set back afterwards.
    void englishFailureTexts()
    {
        TextLanguage::setAppLanguage(QStringLiteral("en"));
        outcomes();
        TextLanguage::setAppLanguage(QStringLiteral("fr"));
    }

    void answerMembers_data()
    {
        QTest::addColumn<QJsonObject>("members");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QStringList>("toolGroups");
        QTest::addColumn<QStringList>("examples");

        // Absent members fall back to the name "Skill", the icon ⭐, no keywords, no tool groups
        // and no examples.
        QTest::newRow("prompt only") << QJsonObject() << "Skill" << "⭐" << QString() << QStringList() << QStringList();
        // Members of the wrong type get the same defaults. An examples array with a non-string
        // entry gives no examples at all.
        QTest::newRow("wrong types")
            << QJsonObject{{QStringLiteral("name"), QJsonValue::Null},
                           {QStringLiteral("icon"), 7},
                           {QStringLiteral("keywords"), QJsonArray{QStringLiteral("a")}},
                           {QStringLiteral("toolGroups"), QStringLiteral("web")},
                           {QStringLiteral("examples"), QJsonArray{QStringLiteral("a"), 1}}}
            << "Skill" << "⭐" << QString() << QStringList() << QStringList();
        // An empty name stays empty, and tool groups are kept as sent, in order, including names
        // the catalogue does not have.
        QTest::newRow("groups the catalogue lacks stay, in order")
            << QJsonObject{{QStringLiteral("name"), QString()},
                           {QStringLiteral("toolGroups"),
                            QJsonArray{QStringLiteral("maps"), QStringLiteral("teleport"), QStringLiteral("web")}},
                           {QStringLiteral("ttsInstruction"), QStringLiteral("calme")}}
            << QString() << "⭐" << QString() << QStringList({"maps", "teleport", "web"}) << QStringList();
    }

    void answerMembers()
    {
        QFETCH(QJsonObject, members);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QFETCH(QString, keywords);
        QFETCH(QStringList, toolGroups);
        QFETCH(QStringList, examples);

        // Every row gets a 200-character prompt so the answer passes the length check and only the
        // other members are tested.
        members.insert(QStringLiteral("prompt"), promptOf(200));
        m_server->on(QStringLiteral("POST"), completionsPath, chatReply(text(members)));
        const auto model = makeModel();
        model->setDescription(QStringLiteral("x"));
        QVERIFY(generate(*model, m_done));
        QCOMPARE(m_done.size(), 1);
        QVERIFY(m_done.first().has_value());
        const Skill &skill = *m_done.first();
        QCOMPARE(skill.name, name);
        QCOMPARE(skill.icon, icon);
        QCOMPARE(skill.keywords, keywords);
        QCOMPARE(skill.toolGroups, toolGroups);
        QCOMPARE(skill.examples, examples);
    }

    void transportFailures_data()
    {
        QTest::addColumn<bool>("nobodyListening");
        QTest::newRow("time-out") << false;
        QTest::newRow("connection refused") << true;
    }

    void transportFailures()
    {
        QFETCH(bool, nobodyListening);
        if (nobodyListening) {
            // Takes a port that was just free and closes it, so connecting to it is refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const quint16 port = closed.serverPort();
            closed.close();
            qputenv("TARNEL_OPENAI_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
        } else {
            m_server->on(QStringLiteral("POST"), completionsPath, Response::neverAnswer());
        }
        // 300 ms lets the never-answered request time out quickly.
        const auto model = makeModel(QStringLiteral("sk-test"), 300);
        model->setDescription(QStringLiteral("un coach"));
        QVERIFY(generate(*model, m_done));
        // 9 is the length of "Erreur : ", so the message must carry a detail after the prefix.
        QVERIFY2(model->error().startsWith(QStringLiteral("Erreur : ")) && model->error().size() > 9,
                 qPrintable(model->error()));
        QVERIFY(m_done.isEmpty());
        // A refused connection never reaches the fake server.
        QCOMPARE(m_server->requestCount(), nobodyListening ? 0 : 1);
    }

    void retryClearsTheMessageFirst()
    {
        // The test relies on the first request getting the 500 reply and the second getting the
        // skill.
        m_server->on(QStringLiteral("POST"), completionsPath, Response::json(QJsonObject{}, 500));
        m_server->on(QStringLiteral("POST"), completionsPath, chatReply(text(goodSkill())));
        const auto model = makeModel();
        model->setDescription(QStringLiteral("un coach"));
        QVERIFY(generate(*model, m_done));
        QCOMPARE(model->error(), QStringLiteral("Erreur generation"));
        QVERIFY(model->canGenerate());

        // A new click clears the old message and disables the button at once, before any reply.
        model->generateClicked();
        QVERIFY(model->error().isEmpty());
        QVERIFY(model->isGenerating());
        QVERIFY(!model->canGenerate());
        model->generateClicked(); // the button is disabled: nothing more is sent
        QTRY_COMPARE_WITH_TIMEOUT(m_done.size(), 1, waitMs);
        QVERIFY(m_done.first().has_value());
        QCOMPARE(m_server->requestCount(), 2);
    }

    // The close button answers at once; the skill of the running generation
    // still arrives afterwards, and each run makes a skill of its own.
    void closingDoesNotCancel()
    {
        // The reply is delayed so that close happens while the request is in flight.
        m_server->on(QStringLiteral("POST"), completionsPath, chatReply(text(goodSkill())).withDelay(100));
        const auto model = makeModel();
        model->setDescription(QStringLiteral("un coach"));
        model->generateClicked();
        QVERIFY(m_server->waitForRequests(1));
        // close reports at once, through the callback, with an empty optional.
        model->close();
        QCOMPARE(m_done.size(), 1);
        QVERIFY(!m_done.first().has_value());
        // The running request is not cancelled: its skill arrives later as a second entry.
        QTRY_COMPARE_WITH_TIMEOUT(m_done.size(), 2, waitMs);
        QVERIFY(m_done.last().has_value());

        const auto second = makeModel();
        second->setDescription(QStringLiteral("un coach sportif"));
        QVERIFY(generate(*second, m_done));
        QCOMPARE(m_done.size(), 3);
        QVERIFY(m_done.at(2).has_value());
        // A new model run produces a skill with a different id from the earlier one.
        QVERIFY(m_done.at(2)->id != m_done.at(1)->id);
    }
};

// Registers the test class with the test runner.
TARNEL_TEST(TstAISkillCreator)
#include "tst_aiskillcreator.moc"
