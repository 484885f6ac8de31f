/*
 * Tests PostProcessingManager's choice of whether to rewrite a dictation, and the instructions it
 * builds for the model. A temporary settings file feeds CustomPromptStore with profiles and
 * UserDataStore with variables. init stores four profiles that differ in their provider override,
 * clears the global provider and clears the local model environment variables.
 * choosesWhetherToRewrite points the local language model at a FakeHttpServer that answers chat
 * completions. It then checks whether the text came back rewritten, came back unchanged with no
 * request made, or failed with a LocalLanguageModelError. The other tests compare
 * rewritingInstructions with text built from the detected language, the profile's prompt, the
 * filled variables and the user context.
 */
#include "AwaitTask.h"
#include "core/CustomPromptStore.h"
#include "FakeHttpServer.h"
#include "platform/network/LocalLanguageModel.h"
#include "dictation/PostProcessingManager.h"
#include "TestRegistry.h"
#include "core/UserDataStore.h"
#include "core/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using Response = FakeHttpServer::Response;

using Variables = QList<QPair<QString, QString>>;

namespace {

// Path the fake server answers on; the model URL set in the environment points at it.
const QString chatPath = QStringLiteral("/v1/chat/completions");
// Profile ids; the rows give the first profile no override, the second "openai", the third "none"
// and the fourth a name that is not a known provider.
const QString plainProfile = QStringLiteral("6A1D7C3E-0000-4000-8000-000000000001");
const QString openaiProfile = QStringLiteral("6A1D7C3E-0000-4000-8000-000000000002");
const QString noneProfile = QStringLiteral("6A1D7C3E-0000-4000-8000-000000000003");
const QString unknownOverrideProfile = QStringLiteral("6A1D7C3E-0000-4000-8000-000000000004");

// French input used by every row of choosesWhetherToRewrite and expected to be named French in the
// instructions.
const QString frenchText = QStringLiteral("euh alors je voulais dire que la réunion de demain est déplacée à jeudi");
// Built-in instruction that rewritingInstructions appends after the language line for a key
// matching no profile; it starts with a newline, so the expected text is "Respond in French."
// directly followed by it.
const QString cleanup = QStringLiteral(
    "\nNettoie cette transcription vocale.\n- Supprime les mots parasites et répétitions\n"
    "- Ajoute la ponctuation\n- Ne change rien d'autre\nOutput ONLY the cleaned text.");

QJsonObject profile(const QString &id, const QString &systemPrompt, const QString &providerOverride = QString(),
                    const QString &userContext = QString())
{
    QJsonObject object{
        {"id", id}, {"name", "Test"}, {"systemPrompt", systemPrompt}, {"icon", "envelope"}, {"userContext", userContext},
    };
    // Only a non-null override is inserted, so the default QString() leaves the key out entirely
    // instead of storing an empty string.
    if (!providerOverride.isNull())
        object.insert("providerOverride", providerOverride);
    return object;
}

void storeProfiles(UserDefaults &settings, CustomPromptStore &prompts, const QJsonArray &profiles)
{
    settings.setValue(CustomPromptStore::storageKey, QJsonDocument(profiles).toJson(QJsonDocument::Compact));
    // The store reads from the settings, so load must come after setValue or it would still hold
    // the previous profiles.
    prompts.load();
}

void storeVariables(UserDefaults &settings, UserDataStore &userData, const Variables &variables)
{
    QJsonArray array;
    int n = 0;
    // Ids are numbered with 12 zero-padded digits: the first variable gets
    // "0C0FFEE0-0000-4000-8000-000000000001".
    for (const auto &[name, value] : variables)
        array.append(QJsonObject{
            {"id", QStringLiteral("0C0FFEE0-0000-4000-8000-%1").arg(++n, 12, 10, QLatin1Char('0'))},
            {"name", name},
            {"value", value},
        });
    settings.setValue(UserDataStore::variablesKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
    userData.loadVariables();
}

void setGlobalProvider(UserDefaults &settings, const QString &provider)
{
    // A null provider removes the key, so rows written with QString() test an absent global
    // setting rather than an empty one.
    if (provider.isNull())
        settings.remove(PostProcessingManager::providerKey);
    else
        settings.setValue(PostProcessingManager::providerKey, provider);
}

Response chatReply(const QString &content)
{
    // Shaped like a chat completion with one choice, whose message content is the text the manager
    // should return.
    return Response::json(QJsonObject{
        {"choices", QJsonArray{QJsonObject{{"index", 0}, {"message", QJsonObject{{"role", "assistant"}, {"content", content}}}}}},
    });
}

} // namespace

class TstPostProcessingManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    UserDefaults m_settings{m_folder.filePath(QStringLiteral("Tarnel.conf"))};
    CustomPromptStore m_prompts{m_settings};
    UserDataStore m_userData{m_settings};
    QNetworkAccessManager m_network;

private slots:
    void init()
    {
        // Runs before each row: clearing the model variables makes "unset" rows see no model.
        // Profiles are stored again because fillsTheProfilesVariables replaces them.
        qunsetenv(LocalLanguageModel::urlVariable);
        qunsetenv(LocalLanguageModel::modelVariable);
        setGlobalProvider(m_settings, QString());
        storeProfiles(m_settings, m_prompts, QJsonArray{
            profile(plainProfile, QStringLiteral("Écris un e-mail soigné.")),
            profile(openaiProfile, QStringLiteral("Fais un message court."), QStringLiteral("openai")),
            profile(noneProfile, QStringLiteral("Traduis."), QStringLiteral("none")),
            profile(unknownOverrideProfile, QStringLiteral("Résume."), QStringLiteral("gpt-5")),
        });
        storeVariables(m_settings, m_userData, {});
    }

    void choosesWhetherToRewrite_data()
    {
        QTest::addColumn<QString>("profileKey");
        QTest::addColumn<QString>("global"); // null: not stored
        QTest::addColumn<QString>("model"); // "up", "unset", "not listening", "failing"
        QTest::addColumn<QString>("outcome"); // "rewritten", "unchanged", "error"

        // The dictation key is left unchanged even with a global provider set.
        QTest::newRow("dictation key, global set") << "dictation" << "openai" << "up" << "unchanged";
        QTest::newRow("no global, no override") << plainProfile << QString() << "up" << "unchanged";
        QTest::newRow("global claude") << plainProfile << "claude" << "up" << "rewritten";
        QTest::newRow("global appleIntelligence") << plainProfile << "appleIntelligence" << "up" << "rewritten";
        QTest::newRow("global openai") << plainProfile << "openai" << "up" << "rewritten";
        // A profile's override wins over the global provider in both directions: "openai" over
        // "none" and "none" over "openai".
        QTest::newRow("override openai, global none") << openaiProfile << "none" << "up" << "rewritten";
        QTest::newRow("override none, global openai") << noneProfile << "openai" << "up" << "unchanged";
        // An unknown override falls back to the global provider: rewritten under
        // appleIntelligence, unchanged under none.
        QTest::newRow("unknown override, global appleIntelligence")
            << unknownOverrideProfile << "appleIntelligence" << "up" << "rewritten";
        QTest::newRow("unknown override, global none") << unknownOverrideProfile << "none" << "up" << "unchanged";
        // "OpenAI" differs from "openai" only in case and is treated as unknown, so nothing is
        // rewritten.
        QTest::newRow("unknown global") << plainProfile << "OpenAI" << "up" << "unchanged";
        // A key matching no profile still follows the global provider.
        QTest::newRow("key of no profile") << "no-such-profile" << "appleIntelligence" << "up" << "rewritten";
        QTest::newRow("model not configured") << plainProfile << "openai" << "unset" << "unchanged";
        QTest::newRow("model not listening") << plainProfile << "openai" << "not listening" << "unchanged";
        QTest::newRow("model error") << plainProfile << "openai" << "failing" << "error";
    }

    void choosesWhetherToRewrite()
    {
        QFETCH(QString, profileKey);
        QFETCH(QString, global);
        QFETCH(QString, model);
        QFETCH(QString, outcome);
        setGlobalProvider(m_settings, global);
        FakeHttpServer server;
        // Leading spaces and a trailing newline are kept in the expected result, so any trimming
        // of the reply would fail the comparison.
        const QString rewritten = QStringLiteral("  Réunion déplacée à jeudi.\n");
        server.on(QStringLiteral("POST"), chatPath,
                  model == QLatin1String("failing") ? Response::reply(500, "generation failed") : chatReply(rewritten));
        if (model == QLatin1String("not listening")) {
            // closed goes out of scope at the closing brace, so the URL left in the variable
            // points at a server that no longer exists.
            FakeHttpServer closed;
            qputenv(LocalLanguageModel::urlVariable, closed.url(chatPath).toString().toUtf8());
        } else if (model != QLatin1String("unset")) {
            qputenv(LocalLanguageModel::urlVariable, server.url(chatPath).toString().toUtf8());
        }

        const auto result = awaitTask(PostProcessingManager::process(profileKey, frenchText, {m_settings, m_prompts, m_userData, m_network}));

        if (outcome == QLatin1String("error")) {
            QVERIFY(result.errorAs<LocalLanguageModelError>());
            return;
        }
        QVERIFY(!result.error);
        if (outcome == QLatin1String("unchanged")) {
            QCOMPARE(*result.value, frenchText);
            // An unchanged result must also mean no request reached the server.
            QCOMPARE(server.requestCount(), 0);
            return;
        }
        QCOMPARE(*result.value, rewritten);
        QCOMPARE(server.requestCount(), 1);
        const QJsonArray messages = server.lastRequest().json().object().value("messages").toArray();
        // Exactly two messages: first the instructions as rewritingInstructions builds them for
        // the same key and text, then the raw dictation.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).toObject().value("content").toString(),
                 PostProcessingManager::rewritingInstructions(profileKey, frenchText, m_prompts, m_userData));
        QCOMPARE(messages.at(1).toObject().value("content").toString(), frenchText);
    }

    void namesTheLanguageToAnswerIn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::newRow("French") << frenchText << "French";
        QTest::newRow("English") << "so I wanted to say that tomorrow's meeting is moved to Thursday" << "English";
        QTest::newRow("German") << "also ich wollte sagen, dass die Besprechung morgen auf Donnerstag verschoben ist"
                                << "German";
        // Traditional Chinese text is named plain "Chinese".
        QTest::newRow("Traditional Chinese") << "會議在明天早上，我們到時候見。" << "Chinese";
        // Dutch and empty text get the fallback phrase instead of a language name.
        QTest::newRow("Dutch") << "dus ik wilde zeggen dat de vergadering van morgen naar donderdag is verplaatst"
                               << "the same language as the input";
        QTest::newRow("empty") << QString() << "the same language as the input";
    }

    void namesTheLanguageToAnswerIn()
    {
        QFETCH(QString, text);
        QFETCH(QString, language);
        // No profile has this key: the language line and the built-in cleanup.
        QCOMPARE(PostProcessingManager::rewritingInstructions(QStringLiteral("no-such-profile"), text, m_prompts,
                                                             m_userData),
                 "Respond in " + language + "." + cleanup);
    }

    void fillsTheProfilesVariables_data()
    {
        QTest::addColumn<Variables>("variables");
        QTest::addColumn<QString>("filled");
        // Each {name} is replaced by its value; {Nom} differs in case and {ton} has no variable
        // here, so both stay as written.
        QTest::newRow("name and value set") << Variables{{"nom", "Léa Martin"}, {"poste", "CTO"}}
                                            << "Signe Léa Martin, CTO. Ton: {ton}. {Nom}";
        QTest::newRow("empty value keeps the placeholder") << Variables{{"nom", "Léa"}, {"poste", ""}}
                                                           << "Signe Léa, {poste}. Ton: {ton}. {Nom}";
        // A variable with an empty name is skipped, so its value "x" appears nowhere.
        QTest::newRow("empty name skipped") << Variables{{"", "x"}, {"ton", "chaleureux"}}
                                            << "Signe {nom}, {poste}. Ton: chaleureux. {Nom}";
        // Variables are replaced in order: {nom} becomes "{poste}" first, and the later poste
        // variable then fills both.
        QTest::newRow("later variables see earlier values") << Variables{{"nom", "{poste}"}, {"poste", "CTO"}}
                                                             << "Signe CTO, CTO. Ton: {ton}. {Nom}";
        QTest::newRow("no variables") << Variables{} << "Signe {nom}, {poste}. Ton: {ton}. {Nom}";
    }

    void fillsTheProfilesVariables()
    {
        QFETCH(Variables, variables);
        QFETCH(QString, filled);
        storeProfiles(m_settings, m_prompts, QJsonArray{profile(plainProfile, QStringLiteral("Signe {nom}, {poste}. Ton: {ton}. {Nom}"),
                                         QString(), QStringLiteral("Je dirige {entreprise}."))});
        // entreprise is appended to every row's variables, so the user context is always filled;
        // the append changes only the fetched copy.
        storeVariables(m_settings, m_userData, variables << qMakePair(QStringLiteral("entreprise"), QStringLiteral("Orme & Fils")));

        // Layout: language line, newline, filled prompt, a "---" separator between blank lines,
        // then the user context under its French heading with its own variables filled.
        QCOMPARE(PostProcessingManager::rewritingInstructions(plainProfile, frenchText, m_prompts, m_userData),
                 "Respond in French.\n" + filled
                     + "\n\n---\n\nContexte de l'utilisateur :\nJe dirige Orme & Fils.");
    }
};

TARNEL_TEST(TstPostProcessingManager)
#include "tst_postprocessingmanager.moc"
