/*
 * Exercises OpenAISettingsViewModel, the page that tests an OpenAI API key with a GET to
 * /v1/models and keeps a good key in the keyring. Each test exports a FakeHttpServer's address as
 * TARNEL_OPENAI_URL and gives that route the answer under test. The page also gets an in-memory
 * keyring, whose MemorySecretStore can be seeded with a key or switched to refuse writes. The
 * tests check what each answer makes of keyState, errorText and keyFailed, and what ends up
 * stored. They also check how the shown state follows the field's trimmed text, including while a
 * test is running or after the page has been deleted.
 */
#include "FakeHttpServer.h"
#include "core/KeychainHelper.h"
#include "core/TextLanguage.h"
#include "MemorySecretStore.h"
#include "OpenAIKeyTestSupport.h"
#include "settings/OpenAISettingsViewModel.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Response = FakeHttpServer::Response;
using KeyState = OpenAISettingsViewModel::KeyState;
using namespace std::chrono_literals;

using OpenAIKeyTestSupport::kAccount;
using OpenAIKeyTestSupport::storedKey;

// The key page against a local stand-in for the OpenAI API and an in-memory
// keyring: what each answer shows and what ends up stored.
class TstOpenAISettings : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_network;

private slots:
    // A new keyring for each test; m_store holds the same store the page's keychain writes to, so
    // tests can seed items, switch its mode and read what was kept.
    void init()
    {
        m_keyring = std::make_unique<OpenAIKeyTestSupport::MemoryKeyring>();
        m_store = m_keyring->store;
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("Tarnel.conf")));
    }

    // m_store is not reset here; the next init replaces it with the new keyring's store.
    void cleanup()
    {
        m_keyring.reset();
        m_defaults.reset();
        m_dir.reset();
    }

    void keyTest_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<MemorySecretStore::Mode>("keyring");
        QTest::addColumn<KeyState>("state");
        // An empty "stored" means the seeded "sk-earlier" must still be the kept key after the
        // test.
        QTest::addColumn<QString>("stored"); // empty: the earlier key stays
        QTest::newRow("200") << Response::json(QJsonObject{{"data", QJsonArray()}})
                             << MemorySecretStore::Mode::Working << KeyState::Valid << "sk-new key";
        // Only the status counts: a 200 whose body is not JSON still makes the key valid and
        // stores it.
        QTest::newRow("200 with any body") << Response::reply(200, "not json") << MemorySecretStore::Mode::Working
                                           << KeyState::Valid << "sk-new key";
        QTest::newRow("401") << Response::reply(401) << MemorySecretStore::Mode::Working << KeyState::Invalid
                             << QString();
        // An answer that says nothing about the key is told as such, and
        // the stored key stays.
        QTest::newRow("429") << Response::reply(429) << MemorySecretStore::Mode::Working << KeyState::ServiceError
                             << QString();
        QTest::newRow("500") << Response::reply(500) << MemorySecretStore::Mode::Working << KeyState::ServiceError
                             << QString();
        QTest::newRow("503") << Response::reply(503) << MemorySecretStore::Mode::Working << KeyState::ServiceError
                             << QString();
        QTest::newRow("dropped") << Response::drop() << MemorySecretStore::Mode::Working << KeyState::Unreachable
                                 << QString();
        // With the 300 ms passed to the page below, a route that never answers ends the test as
        // Unreachable.
        QTest::newRow("no answer in time") << Response::neverAnswer() << MemorySecretStore::Mode::Working
                                           << KeyState::Unreachable << QString();
        // A good key the keyring refuses is not shown as kept.
        QTest::newRow("200, keyring refuses") << Response::reply(200) << MemorySecretStore::Mode::RefusesWrites
                                              << KeyState::NotSaved << QString();
    }

    void keyTest()
    {
        QFETCH(Response, answer);
        QFETCH(MemorySecretStore::Mode, keyring);
        QFETCH(KeyState, state);
        QFETCH(QString, stored);
        // Seeding a stored key makes the page open as Valid, so every row starts from the same
        // state.
        m_store->items.insert(kAccount, "sk-earlier");
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on("GET", "/v1/models", answer);

        OpenAISettingsViewModel page(*m_defaults, m_network, m_keyring->keychain, 300ms);
        // The stored key is read asynchronously after construction, so the state is polled until
        // it turns Valid.
        QTRY_COMPARE(page.keyState(), KeyState::Valid);
        QVERIFY(!page.keyFailed());
        // The keyring's mode is switched only after the stored key has been read, so the refusing
        // row can still open on the seeded key.
        m_store->mode = keyring;
        // Typed with spaces and a line break around it: sent and stored
        // trimmed, shown as typed.
        page.setApiKey(QStringLiteral("  sk-new key\n"));
        QSignalSpy validating(&page, &OpenAISettingsViewModel::isValidatingChanged);
        // waitFor runs the event loop until the test coroutine finishes, so the answer has been
        // handled by the next line.
        QCoro::waitFor(page.runKeyTest());
        // isValidatingChanged fires twice: once on entering validation and once on leaving it.
        QCOMPARE(validating.count(), 2);
        QVERIFY(!page.isValidating());
        QCOMPARE(page.keyState(), state);
        // Every outcome but a kept key draws the field as refused.
        QCOMPARE(page.keyFailed(), state != KeyState::Valid);
        // The field keeps the text exactly as typed; only the sent and stored key is trimmed.
        QCOMPARE(page.apiKey(), QStringLiteral("  sk-new key\n"));
        QCOMPARE(page.errorText().isEmpty(), state == KeyState::Valid);
        QCOMPARE(storedKey(*m_store), stored.isEmpty() ? QStringLiteral("sk-earlier") : stored);
        // canTest is true again once the test is over, whatever the outcome.
        QVERIFY(page.canTest());

        // (Qt's network layer may repeat a GET whose connection dropped.)
        QVERIFY(!server.requests().isEmpty());
        // Every request, repeats included, must carry the trimmed key after "Bearer ".
        for (const FakeHttpServer::Request &request : server.requests()) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer sk-new key"));
        }
    }

    // The refused save says something other than a bad key.
    void refusedSaveHasItsOwnMessage()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        // Two answers on the same route: the first test receives 401 and the second 200, as the
        // states checked below show.
        server.on("GET", "/v1/models", Response::reply(401));
        server.on("GET", "/v1/models", Response::reply(200));
        OpenAISettingsViewModel page(*m_defaults, m_network, m_keyring->keychain, 1s);
        page.setApiKey(QStringLiteral("sk-x"));
        QCoro::waitFor(page.runKeyTest());
        QCOMPARE(page.keyState(), KeyState::Invalid);
        const QString badKey = page.errorText();
        // With writes refused, the second test's good answer ends as NotSaved, and its message
        // must differ from the invalid-key text kept above.
        m_store->mode = MemorySecretStore::Mode::RefusesWrites;
        QCoro::waitFor(page.runKeyTest());
        QCOMPARE(page.keyState(), KeyState::NotSaved);
        QVERIFY(!page.errorText().isEmpty());
        QVERIFY(page.errorText() != badKey);
    }

    // Empty: no test. Blank: tested with an empty key, which fails.
    void emptyAndBlankFields()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on("GET", "/v1/models", Response::reply(401));
        OpenAISettingsViewModel page(*m_defaults, m_network, m_keyring->keychain, 1s);
        QCOMPARE(page.apiKey(), QString());
        QCOMPARE(page.keyState(), KeyState::Untested);
        QVERIFY(!page.canTest());
        // An empty field sends no request at all.
        QCoro::waitFor(page.runKeyTest());
        QVERIFY(server.requests().isEmpty());

        // Spaces alone count as something to test, and the key sent after trimming is empty.
        page.setApiKey(QStringLiteral("   "));
        QVERIFY(page.canTest());
        QCoro::waitFor(page.runKeyTest());
        // "Bearer " and nothing after it (the header's value ends at the space).
        QCOMPARE(server.requests().first().header("Authorization").trimmed(), QByteArray("Bearer"));
        QCOMPARE(page.keyState(), KeyState::Invalid);
        // A refused key never reaches the keyring.
        QVERIFY(!m_store->items.contains(kAccount));
    }

    // A stored key opens as good without any request; another key in the
    // field is not tested, and the stored one typed back is good again.
    void storedKeyOpensAsValid()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        m_store->items.insert(kAccount, "sk-stored");
        OpenAISettingsViewModel page(*m_defaults, m_network, m_keyring->keychain, 1s);
        // The stored key fills the field asynchronously, so the test polls for it.
        QTRY_COMPARE(page.apiKey(), QStringLiteral("sk-stored"));
        QCOMPARE(page.keyState(), KeyState::Valid);
        QSignalSpy stateChanged(&page, &OpenAISettingsViewModel::keyStateChanged);
        page.setApiKey(QStringLiteral("sk-edited"));
        QCOMPARE(page.keyState(), KeyState::Untested);
        QCOMPARE(stateChanged.count(), 1);
        // A trailing space trims to the stored key, so the state returns to Valid without a
        // request.
        page.setApiKey(QStringLiteral("sk-stored "));
        QCOMPARE(page.keyState(), KeyState::Valid);
        QCOMPARE(stateChanged.count(), 2);
        QVERIFY(server.requests().isEmpty());
        // Nor does another key refused meanwhile make the stored one less good.
        server.on("GET", "/v1/models", Response::reply(401));
        // A 401 for a different key must not change how the stored key is shown or what is kept.
        page.setApiKey(QStringLiteral("sk-refused"));
        QCoro::waitFor(page.runKeyTest());
        QCOMPARE(page.keyState(), KeyState::Invalid);
        page.setApiKey(QStringLiteral("sk-stored"));
        QCOMPARE(page.keyState(), KeyState::Valid);
        QCOMPARE(storedKey(*m_store), QStringLiteral("sk-stored"));

        // An empty item, or a locked keyring, opens the page untested.
        m_store->items.insert(kAccount, "");
        OpenAISettingsViewModel emptyItem(*m_defaults, m_network, m_keyring->keychain, 1s);
        QSignalSpy emptyRead(&emptyItem, &OpenAISettingsViewModel::storedKeyRead);
        // The state would read Untested even before the read completes, so the test waits for
        // storedKeyRead instead of polling the state.
        QVERIFY(emptyRead.wait());
        QCOMPARE(emptyItem.keyState(), KeyState::Untested);
        QCOMPARE(emptyItem.apiKey(), QString());
    }

    // What a test found is shown while the field holds the tested key, and
    // only then: another key is untested, with no error under it.
    void stateFollowsTheField_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<KeyState>("state");
        QTest::newRow("200") << Response::reply(200) << KeyState::Valid;
        QTest::newRow("401") << Response::reply(401) << KeyState::Invalid;
        QTest::newRow("500") << Response::reply(500) << KeyState::ServiceError;
        QTest::newRow("dropped") << Response::drop() << KeyState::Unreachable;
    }

    void stateFollowsTheField()
    {
        QFETCH(Response, answer);
        QFETCH(KeyState, state);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on("GET", "/v1/models", answer);
        OpenAISettingsViewModel page(*m_defaults, m_network, m_keyring->keychain, 1s);
        page.setApiKey(QStringLiteral("sk-tested"));
        QCoro::waitFor(page.runKeyTest());
        QCOMPARE(page.keyState(), state);
        const QString error = page.errorText();

        QSignalSpy stateChanged(&page, &OpenAISettingsViewModel::keyStateChanged);
        // A different key clears both the result and its error text, with one keyStateChanged.
        page.setApiKey(QStringLiteral("sk-tested2"));
        QCOMPARE(page.keyState(), KeyState::Untested);
        QVERIFY(!page.keyFailed());
        QCOMPARE(page.errorText(), QString());
        QCOMPARE(stateChanged.count(), 1);

        // Only spaces around it: the same key.
        page.setApiKey(QStringLiteral(" sk-tested\n"));
        QCOMPARE(page.keyState(), state);
        QCOMPARE(page.errorText(), error);
        QCOMPARE(stateChanged.count(), 2);
    }

    // A key typed over the one under test is not what the answer judged.
    void fieldEditedDuringATest()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        // The delay keeps the request outstanding long enough for the field to change before the
        // answer arrives.
        server.on("GET", "/v1/models", Response::reply(200).withDelay(100));
        OpenAISettingsViewModel page(*m_defaults, m_network, m_keyring->keychain, 2s);
        page.setApiKey(QStringLiteral("sk-sent"));
        QSignalSpy finished(&page, &OpenAISettingsViewModel::keyTestFinished);
        // testKey starts the test without waiting, unlike runKeyTest, so the field can be edited
        // meanwhile.
        page.testKey();
        page.setApiKey(QStringLiteral("sk-typed-meanwhile"));
        QVERIFY(finished.wait());
        // The field no longer holds the tested key, so the page shows Untested, yet the 200 still
        // stores the key that was sent.
        QCOMPARE(page.keyState(), KeyState::Untested);
        QCOMPARE(storedKey(*m_store), QStringLiteral("sk-sent"));
        page.setApiKey(QStringLiteral("sk-sent"));
        // Typing the sent key back shows the result it earned.
        QCOMPARE(page.keyState(), KeyState::Valid);
    }

    // The texts of a test that could not judge the key.
    void unjudgedKeyTexts_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("no answer, en") << Response::drop() << "en"
                                       << "OpenAI unreachable: the key could not be tested, and the stored key is "
                                          "left unchanged.";
        // The texts follow the app language set before the page is made, checked here for both
        // English and French.
        QTest::newRow("no answer, fr") << Response::drop() << "fr"
                                       << "OpenAI injoignable : la clé n'a pas pu être testée, la clé enregistrée "
                                          "reste inchangée.";
        QTest::newRow("500, en") << Response::reply(500) << "en" << "OpenAI answered with an error (500)";
        QTest::newRow("502, fr") << Response::reply(502) << "fr" << "OpenAI a répondu par une erreur (502)";
        QTest::newRow("429, en") << Response::reply(429) << "en" << "OpenAI quota exceeded";
    }

    void unjudgedKeyTexts()
    {
        QFETCH(Response, answer);
        QFETCH(QString, language);
        QFETCH(QString, text);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on("GET", "/v1/models", answer);
        // The language is set before the page is made, so the texts are built in it.
        TextLanguage::setAppLanguage(language);
        OpenAISettingsViewModel page(*m_defaults, m_network, m_keyring->keychain, 1s);
        page.setApiKey(QStringLiteral("sk-any"));
        QCoro::waitFor(page.runKeyTest());
        const QString shown = page.errorText();
        // The language is reset before the comparison, because a failing QCOMPARE returns at once
        // and would otherwise leave it set for later tests.
        TextLanguage::setAppLanguage(std::nullopt);
        QCOMPARE(shown, text);
        QVERIFY(page.keyFailed());
    }

    // Leaving the page during a test: a good key is stored all the same.
    void testOutlivesThePage()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on("GET", "/v1/models", Response::reply(200).withDelay(100));
        // Made with new so that it can be deleted while its request is still outstanding.
        auto *page = new OpenAISettingsViewModel(*m_defaults, m_network, m_keyring->keychain, 2s);
        page->setApiKey(QStringLiteral("sk-later"));
        page->testKey();
        QVERIFY(page->isValidating());
        QVERIFY(!page->canTest());
        delete page;
        // The answer arrives after the page is gone; QTRY waits until the key has still been
        // stored.
        QTRY_COMPARE(storedKey(*m_store), QStringLiteral("sk-later"));
    }

    void model_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        // With nothing stored the page shows gpt-5.4-mini.
        QTest::newRow("nothing stored") << QVariant() << "gpt-5.4-mini";
        QTest::newRow("nano") << QVariant("gpt-5.4-nano") << "gpt-5.4-nano";
        // A stored id outside the options is still shown as it is.
        QTest::newRow("not offered") << QVariant("gpt-4o") << "gpt-4o";
    }

    void model()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        if (stored.isValid())
            m_defaults->setValue(QStringLiteral("openai_llm_model"), stored);
        OpenAISettingsViewModel page(*m_defaults, m_network, m_keyring->keychain, 1s);
        QCOMPARE(page.llmModel(), shown);
        QStringList ids;
        for (const QVariant &option : page.modelOptions())
            ids << option.toMap().value(QStringLiteral("id")).toString();
        QCOMPARE(ids, (QStringList{"gpt-5.4-nano", "gpt-5.4-mini", "gpt-5.4"}));

        QSignalSpy changed(&page, &OpenAISettingsViewModel::llmModelChanged);
        // An id outside the options is ignored: nothing changes and no signal is sent.
        page.selectModel(QStringLiteral("gpt-9"));
        QCOMPARE(page.llmModel(), shown);
        page.selectModel(QStringLiteral("gpt-5.4"));
        QCOMPARE(m_defaults->stringValue(QStringLiteral("openai_llm_model")), QStringLiteral("gpt-5.4"));
        // Choosing an offered id stores it and sends llmModelChanged exactly once.
        QCOMPARE(changed.count(), 1);
    }

private:
    std::unique_ptr<OpenAIKeyTestSupport::MemoryKeyring> m_keyring;
    std::shared_ptr<MemorySecretStore> m_store;
    // Declared before m_defaults, whose settings file lives inside it; cleanup resets m_defaults
    // first.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
};

TARNEL_TEST(TstOpenAISettings)
#include "tst_openaisettings.moc"
