/*
 * Checks the category classifier against a fake chat-completion server. The tests cover the list
 * of valid categories, the prompts compared with golden files, the exact shape of each request,
 * and how each kind of reply becomes a category or a topic-switch answer. They also cover the
 * fallbacks when there is no key, no reply or a redirect. One six-skill fixture store, filled once
 * in initTestCase, is shared by every test. Each test starts its own FakeHttpServer and exports
 * its base URL under TARNEL_OPENAI_URL before building classifiers, so their requests reach it.
 */
#include "AwaitTask.h"
#include "agent/CategoryClassifier.h"
#include "FakeHttpServer.h"
#include "core/KeychainHelper.h"
#include "MemorySecretStore.h"
#include "SkillFixtures.h"
#include "skills/SkillManager.h"
#include "agent/SkillRouter.h"
#include "TestRegistry.h"

#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTest>

using Response = FakeHttpServer::Response;
using namespace std::chrono_literals;

namespace {

// Default key handed to classifiers; request checks expect the Authorization header to be "Bearer
// " followed by these bytes.
const QString testKey = QStringLiteral("sk-test-classifier");
// Every fake server answers POSTs on this path only, and each recorded request is compared with
// it.
const QString path = QStringLiteral("/v1/chat/completions");
// Picks both skills of the fixture store, the cooking coach first.
const QString twoSkillMessage = QStringLiteral("une recette de risotto pour mes réunions");

// Reads a golden copy from the fixtures folder named by TARNEL_TEST_FIXTURES; a missing file stops
// the whole run through qFatal rather than failing one comparison.
QString golden(const QString &name)
{
    QFile file(qEnvironmentVariable("TARNEL_TEST_FIXTURES") + QStringLiteral("/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing golden prompt %s", qPrintable(name));
    // Decoded as UTF-8 so that accented skill names compare equal with the prompts built in
    // memory.
    return QString::fromUtf8(file.readAll());
}

// Wraps content as the assistant message of a single choice, the shape a chat completion reply
// has, so readsTheAnswer can feed raw model outputs through it.
Response completion(const QString &content)
{
    return Response::json(QJsonObject{
        {QStringLiteral("choices"),
         QJsonArray{QJsonObject{{QStringLiteral("message"),
                                 QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                             {QStringLiteral("content"), content}}}}}}});
}

// The user's skills as the router and the prompts see them.
void fillStore(SkillManager &store)
{
    // Only this skill gets keywords and examples; the keywords keep their leading spaces and
    // trailing newline as written.
    Skill cuisine = makeSkill(QStringLiteral("Coach Cuisine"));
    cuisine.keywords = QStringLiteral(" cuisine, recette\n");
    cuisine.examples = {QStringLiteral("une recette de risotto"), QStringLiteral("quoi manger ce soir"),
                        QStringLiteral("menu de la semaine"), QStringLiteral("dessert rapide")};
    store.add(cuisine);

    Skill meetings = makeSkill(QStringLiteral("Réunions"));
    // A multi-line prompt for the second skill; the two-skill golden files fix how it appears in
    // the prompts.
    meetings.prompt = QStringLiteral("Tu prépares\nles réunions\nde l'équipe, avec ordre du jour\net compte rendu "
                                     "détaillé pour chacun.");
    store.add(meetings);

    // One name is a prefix of the other: readsTheAnswer expects "Notes 2." to give "notes 2" and
    // "notes" to give "notes".
    store.add(makeSkill(QStringLiteral("Notes")));
    store.add(makeSkill(QStringLiteral("Notes 2")));

    // A disabled skill and a built-in one: validCategories leaves both out, and a reply naming
    // either falls back to general.
    Skill off = makeSkill(QStringLiteral("Jardin"));
    off.isEnabled = false;
    store.add(off);
    Skill builtIn = makeSkill(QStringLiteral("Interne"));
    builtIn.isBuiltIn = true;
    store.add(builtIn);
}

} // namespace

class TstCategoryClassifier : public QObject
{
    Q_OBJECT

private:
    // Built with an empty string, filled in initTestCase and shared by all test functions.
    SkillManager m_store{QString()};
    // Mutable because the const classifier() helper passes them by reference to every classifier
    // it builds.
    mutable QNetworkAccessManager m_network;
    // Not asked: these classifiers are handed their key.
    mutable KeychainHelper m_keychain{std::make_shared<MemorySecretStore>()};

    // The key provider returns the captured optional, so std::nullopt or an empty string model a
    // missing key without the keychain. The default time-out is 10 s; the fallback test shortens
    // it to 300 ms.
    CategoryClassifier classifier(std::optional<QString> key = testKey, std::chrono::milliseconds timeout = 10s) const
    {
        return CategoryClassifier(m_store, m_network, m_keychain, [key] { return key; }, timeout);
    }

private slots:
    // Runs once, before the first test function.
    void initTestCase() { fillStore(m_store); }

    void categoriesAreBuiltInsThenUserSkills()
    {
        // Expected order: the seven built-in categories, then the enabled user skills lowercased
        // in store order; Jardin (disabled) and Interne (built-in) are absent.
        QCOMPARE(CategoryClassifier::validCategories(m_store),
                 (QStringList{"email", "notion", "music", "calendar", "system", "travel", "general", "coach cuisine",
                              "réunions", "notes", "notes 2"}));
    }

    void promptsMatchTheirGoldenCopies()
    {
        // The router must pick the cooking coach first, because the two-skill goldens assume that
        // order.
        const QStringList candidates = SkillRouter::selectSkillCandidates(twoSkillMessage, m_store);
        QCOMPARE(candidates, (QStringList{"coach cuisine", "réunions"}));

        // With no candidates the prompt must equal the no-skills golden.
        QCOMPARE(CategoryClassifier::classifierPrompt({}, m_store), golden(QStringLiteral("classifier-prompt-no-skills.txt")));
        // A candidate without an enabled user skill of that name adds nothing.
        QCOMPARE(CategoryClassifier::classifierPrompt({"jardin", "interne", "nobody"}, m_store),
                 golden(QStringLiteral("classifier-prompt-no-skills.txt")));
        // Candidates matching enabled user skills add those skills, as recorded in the two-skill
        // golden.
        QCOMPARE(CategoryClassifier::classifierPrompt(candidates, m_store),
                 golden(QStringLiteral("classifier-prompt-two-skills.txt")));
        // The topic-switch prompt also takes the current category, here music.
        QCOMPARE(CategoryClassifier::topicSwitchPrompt(candidates, QStringLiteral("music"), m_store),
                 golden(QStringLiteral("topic-switch-prompt-two-skills.txt")));
    }

    // Both calls hit the same route and so both get "calendar". The recorded requests are then
    // checked in order: classification first, topic switch second.
    void sendsOneShortCompletionRequest()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), path, completion(QStringLiteral("calendar")));

        QCOMPARE(*awaitTask(classifier().classifyCategory(twoSkillMessage)).value, QStringLiteral("calendar"));
        QCOMPARE(*awaitTask(classifier().checkTopicSwitch(twoSkillMessage, QStringLiteral("music"))).value,
                 QStringLiteral("calendar"));

        QCOMPARE(server.requestCount(), 2);
        const QStringList prompts{golden(QStringLiteral("classifier-prompt-two-skills.txt")),
                                  golden(QStringLiteral("topic-switch-prompt-two-skills.txt"))};
        for (int i = 0; i < 2; ++i) {
            const FakeHttpServer::Request request = server.requests().at(i);
            QCOMPARE(request.method, QStringLiteral("POST"));
            QCOMPARE(request.path, path);
            QCOMPARE(request.header("Authorization"), "Bearer " + testKey.toUtf8());
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
            const QJsonObject body = request.json().object();
            // QJsonObject returns its keys sorted, so this requires exactly these four fields and
            // no others.
            QCOMPARE(body.keys(), (QStringList{"max_completion_tokens", "messages", "model", "temperature"}));
            QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("gpt-5.4-nano"));
            // Checked on the raw bytes because parsed JSON cannot tell 10 from 10.0: each value
            // must be written as an integer followed by a comma or the closing brace.
            QVERIFY(request.body.contains("\"max_completion_tokens\":10,") || request.body.endsWith("\"max_completion_tokens\":10}"));
            QVERIFY(request.body.contains("\"temperature\":0}") || request.body.contains("\"temperature\":0,"));
            const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
            // A single user message whose content is the prompt immediately followed by the user's
            // text, with no separator.
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.at(0).toObject(), (QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                            {QStringLiteral("content"), prompts.at(i) + twoSkillMessage}}));
        }
    }

    // Each row gives a server reply and what both methods must return; classifyCategory falls back
    // to "general" and checkTopicSwitch to "SAME" whenever the reply names no valid category or
    // cannot be read.
    void readsTheAnswer_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<QString>("category"); // what classifyCategory gives
        QTest::addColumn<QString>("switched"); // what checkTopicSwitch gives
        // Rows expect replies to be trimmed, lowercased and stripped of a final full stop before
        // matching: " Email.\n" gives email.
        QTest::newRow("capital and full stop") << completion(" Email.\n") << "email" << "email";
        // The hyphen is ignored, so "e-mail" matches email.
        QTest::newRow("hyphen") << completion("e-mail") << "email" << "email";
        QTest::newRow("music") << completion("music") << "music" << "music";
        // "same" is not a category: classifyCategory falls back to general, while checkTopicSwitch
        // returns the marker SAME in capitals.
        QTest::newRow("same") << completion("same") << "general" << "SAME";
        QTest::newRow("Same.") << completion("Same.") << "general" << "SAME";
        QTest::newRow("no category") << completion("weather") << "general" << "SAME";
        QTest::newRow("empty") << completion("") << "general" << "SAME";
        QTest::newRow("skill, any case") << completion("COACH CUISINE") << "coach cuisine" << "coach cuisine";
        QTest::newRow("accented skill") << completion("Réunions") << "réunions" << "réunions";
        // Digits are kept, so "Notes 2." matches the skill notes 2 and not notes.
        QTest::newRow("digit in name") << completion("Notes 2.") << "notes 2" << "notes 2";
        QTest::newRow("without the digit") << completion("notes") << "notes" << "notes";
        QTest::newRow("disabled skill") << completion("Jardin") << "general" << "SAME";
        QTest::newRow("built-in skill") << completion("interne") << "general" << "SAME";
        QTest::newRow("digits only") << completion("42") << "general" << "SAME";
        // Error statuses fall back even when the body is well-formed JSON or plain text that names
        // a category.
        QTest::newRow("401 error body")
            << Response::json(QJsonObject{{QStringLiteral("error"),
                                           QJsonObject{{QStringLiteral("message"), QStringLiteral("Incorrect API key")}}}},
                              401)
            << "general" << "SAME";
        QTest::newRow("429 with choices-like text") << Response::reply(429, "email") << "general" << "SAME";
        // A 200 body that is not JSON is not read as plain text.
        QTest::newRow("not JSON") << Response::reply(200, "email") << "general" << "SAME";
        // Content that is a number rather than a string is not converted.
        QTest::newRow("content not text")
            << Response::json(QJsonObject{
                   {QStringLiteral("choices"),
                    QJsonArray{QJsonObject{{QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), 3}}}}}}})
            << "general" << "SAME";
        QTest::newRow("no choices") << Response::json(QJsonObject{{QStringLiteral("choices"), QJsonArray()}})
                                    << "general" << "SAME";
        QTest::newRow("connection dropped") << Response::drop() << "general" << "SAME";
    }

    void readsTheAnswer()
    {
        QFETCH(Response, answer);
        QFETCH(QString, category);
        QFETCH(QString, switched);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), path, answer);

        QCOMPARE(*awaitTask(classifier().classifyCategory(QStringLiteral("bonjour"))).value, category);
        QCOMPARE(*awaitTask(classifier().checkTopicSwitch(QStringLiteral("bonjour"), QStringLiteral("music"))).value,
                 switched);
        // Each call must reach the server; the count is only bounded from below.
        QVERIFY(server.requestCount() >= 2);
    }

    // No key and an empty key both skip the network. With a key, a server that never answers is
    // asked once per call, and the 300 ms time-out yields the fallbacks.
    void fallsBackWithoutAKeyOrAnAnswer_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<int>("requests");
        QTest::newRow("no key") << std::optional<QString>() << 0;
        QTest::newRow("empty key") << std::optional<QString>(QString()) << 0;
        QTest::newRow("time-out") << std::optional<QString>(testKey) << 2;
    }

    void fallsBackWithoutAKeyOrAnAnswer()
    {
        QFETCH(std::optional<QString>, key);
        QFETCH(int, requests);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), path, Response::neverAnswer());

        // A short time-out keeps the never-answering server from slowing the run.
        const CategoryClassifier shortLived = classifier(key, 300ms);
        QCOMPARE(*awaitTask(shortLived.classifyCategory(QStringLiteral("mes mails"))).value, QStringLiteral("general"));
        QCOMPARE(*awaitTask(shortLived.checkTopicSwitch(QStringLiteral("mes mails"), QStringLiteral("music"))).value,
                 QStringLiteral("SAME"));
        QCOMPARE(server.requestCount(), requests);
    }

    // The key goes to the OpenAI host only: a redirect elsewhere is not followed.
    void theKeyNeverFollowsARedirect()
    {
        // Would answer email if the redirect were followed, which would change the result and its
        // request count.
        FakeHttpServer elsewhere;
        elsewhere.on(QStringLiteral("POST"), path, completion(QStringLiteral("email")));
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        // A 307 keeps the method and body, so following it would send the key to the other host.
        server.on(QStringLiteral("POST"), path,
                  Response::reply(307).withHeader("Location", elsewhere.url(path).toEncoded()));

        QCOMPARE(*awaitTask(classifier().classifyCategory(QStringLiteral("mes mails"))).value, QStringLiteral("general"));
        // The redirect reply itself counts as a failure, giving general.
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(elsewhere.requestCount(), 0);
    }

    // The key is read from the keychain at each call.
    void readsTheKeyFromTheKeychainEachTime()
    {
        // Starts empty, so the first call finds no key and sends nothing.
        auto secrets = std::make_shared<MemorySecretStore>();
        KeychainHelper keychain(secrets);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), path, completion(QStringLiteral("travel")));
        // Built without a key provider, so it reads the keychain.
        const CategoryClassifier fromKeychain(m_store, m_network, keychain);

        const QString before = *awaitTask(fromKeychain.classifyCategory(QStringLiteral("un voyage"))).value;
        // Storing the key between the two calls must take effect without rebuilding the
        // classifier.
        secrets->items.insert(QStringLiteral("openai_api_key"), testKey.toUtf8());
        const QString after = *awaitTask(fromKeychain.classifyCategory(QStringLiteral("un voyage"))).value;

        QCOMPARE(before, QStringLiteral("general"));
        QCOMPARE(after, QStringLiteral("travel"));
        // Only the second call reached the server.
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(server.lastRequest().header("Authorization"), "Bearer " + testKey.toUtf8());
    }
};

TARNEL_TEST(TstCategoryClassifier)
#include "tst_categoryclassifier.moc"
