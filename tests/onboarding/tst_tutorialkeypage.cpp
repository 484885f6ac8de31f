/*
 * Tests TutorialAPIKeyModel, the key page's logic, against a local HTTP server answering GET
 * /v1/models and an in-memory keyring whose store can be set to refuse writes. A press trims the
 * typed text and refuses it locally unless it starts with "sk-". Otherwise it sends the key as a
 * Bearer token and, on 200, writes it to the keychain; the outcome lands in keyState, buttonKey
 * and errorText. The duration given to the constructor bounds the wait, so a server that never
 * answers ends as Unreachable. Only a second press on a valid key emits next.
 */
#include "FakeHttpServer.h"
#include "core/KeychainHelper.h"
#include "MemorySecretStore.h"
#include "OpenAIKeyTestSupport.h"
#include "TestRegistry.h"
#include "onboarding/TutorialAPIKeyModel.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using Response = FakeHttpServer::Response;
using KeyState = TutorialAPIKeyModel::KeyState;
using namespace std::chrono_literals;

using OpenAIKeyTestSupport::kAccount;
using OpenAIKeyTestSupport::storedKey;

// The tutorial's key page against a local stand-in for the OpenAI API and
// an in-memory keyring.
class TstTutorialKeyPage : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_network;

private slots:
    void init()
    {
        // Each test gets a fresh keyring; m_store aliases its store so a test can switch its mode
        // or read what was written.
        m_keyring = std::make_unique<OpenAIKeyTestSupport::MemoryKeyring>();
        m_store = m_keyring->store;
    }

    void cleanup()
    {
        m_keyring.reset();
    }

    void check_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Response>("answer");
        QTest::addColumn<MemorySecretStore::Mode>("keyring");
        QTest::addColumn<KeyState>("state");
        // Rows without "sk-" at the very start, or with only blanks, make no request. " sk-good\n"
        // is trimmed before it is sent and stored. 401 gives Invalid; no answer or a dropped
        // connection gives Unreachable; 429 and 500 give ServiceError; a refused write gives
        // NotSaved.
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::addColumn<bool>("requested");
        const auto working = MemorySecretStore::Mode::Working;
        QTest::newRow("no prefix") << "pk-abc" << Response::reply(200) << working << KeyState::Invalid << ""
                                   << false;
        QTest::newRow("prefix not at the start") << "x sk-abc" << Response::reply(200) << working
                                                 << KeyState::Invalid << "" << false;
        QTest::newRow("blanks only") << "   " << Response::reply(200) << working << KeyState::Invalid << "" << false;
        QTest::newRow("200, typed with blanks around")
            << " sk-good\n" << Response::reply(200, "{}") << working << KeyState::Valid << "sk-good" << true;
        QTest::newRow("401") << "sk-bad" << Response::reply(401) << working << KeyState::Invalid << "" << true;
        QTest::newRow("no answer in time") << "sk-slow" << Response::neverAnswer() << working
                                           << KeyState::Unreachable << "" << true;
        QTest::newRow("dropped") << "sk-drop" << Response::drop() << working << KeyState::Unreachable << "" << true;
        QTest::newRow("429") << "sk-busy" << Response::reply(429) << working << KeyState::ServiceError << "" << true;
        QTest::newRow("500") << "sk-down" << Response::reply(500) << working << KeyState::ServiceError << "" << true;
        // A good key the keyring refuses is not shown as valid.
        QTest::newRow("200, keyring refuses") << "sk-good" << Response::reply(200)
                                              << MemorySecretStore::Mode::RefusesWrites << KeyState::NotSaved << ""
                                              << true;
    }

    void check()
    {
        QFETCH(QString, typed);
        QFETCH(Response, answer);
        QFETCH(MemorySecretStore::Mode, keyring);
        QFETCH(KeyState, state);
        QFETCH(QString, stored);
        QFETCH(bool, requested);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on("GET", "/v1/models", answer);
        m_store->mode = keyring;

        // 300 ms bounds the wait, which the never-answering row relies on.
        TutorialAPIKeyModel page(m_network, m_keyring->keychain, 300ms);
        QCOMPARE(page.keyState(), KeyState::Untested);
        QVERIFY(!page.keyFailed());
        QCOMPARE(page.buttonKey(), QStringLiteral("tuto_1_3_btn"));
        // An empty field cannot be pressed.
        QVERIFY(!page.canPress());
        page.setApiKey(typed);
        // Any non-empty text, even the blanks-only row, enables the button; the check happens on
        // press.
        QVERIFY(page.canPress());
        // The spies start after setApiKey, so they count only what the press emits.
        QSignalSpy validating(&page, &TutorialAPIKeyModel::isValidatingChanged);
        QSignalSpy next(&page, &TutorialAPIKeyModel::next);

        page.press();
        if (requested) {
            // While the check runs the button waits, its label unchanged.
            QVERIFY(page.isValidating());
            QVERIFY(!page.canPress());
            QCOMPARE(page.buttonKey(), QStringLiteral("tuto_1_3_btn"));
        }
        QTRY_VERIFY(!page.isValidating());
        // The validating flag goes on and off exactly once per press, even for rows refused
        // without a request.
        QCOMPARE(validating.count(), 2);
        QCOMPARE(page.keyState(), state);
        // Every outcome but a kept key draws the field as refused.
        QCOMPARE(page.keyFailed(), state != KeyState::Valid);
        // The field keeps the text as typed; only the sent and stored key is trimmed.
        QCOMPARE(page.apiKey(), typed);
        QCOMPARE(storedKey(*m_store), stored.isEmpty() ? std::nullopt : std::optional<QString>(stored));
        QCOMPARE(page.buttonKey(), state == KeyState::Valid ? QStringLiteral("tuto_next") : QStringLiteral("tuto_1_3_btn"));
        QCOMPARE(page.errorText().isEmpty(), state == KeyState::Valid);
        // Even a valid key does not move on at the press that checked it.
        QCOMPARE(next.count(), 0);
        QCOMPARE(!server.requests().isEmpty(), requested);
        for (const FakeHttpServer::Request &request : server.requests())
            QCOMPARE(request.header("Authorization"), "Bearer " + typed.trimmed().toUtf8());

        // A good key moves on at the next press, without another check.
        const qsizetype requests = server.requests().size();
        page.press();
        // Only a valid key emits next here; the request count stays unchanged, proving no second
        // check.
        QCOMPARE(next.count(), state == KeyState::Valid ? 1 : 0);
        if (state == KeyState::Valid)
            QCOMPARE(server.requests().size(), requests);
    }

    // The refused save tells the user something other than a bad key.
    void refusedSaveHasItsOwnMessage()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on("GET", "/v1/models", Response::reply(200));
        TutorialAPIKeyModel page(m_network, m_keyring->keychain, 1s);
        page.setApiKey(QStringLiteral("pk-x"));
        // "pk-x" is refused locally with no request; its error text is recorded for comparison
        // below.
        page.press();
        const QString badKey = page.errorText();
        QCOMPARE(page.keyState(), KeyState::Invalid);
        QVERIFY(server.requests().isEmpty());
        m_store->mode = MemorySecretStore::Mode::RefusesWrites;
        page.setApiKey(QStringLiteral("sk-xyz"));
        // runPress returns a coroutine; waitFor blocks until the check and the attempted write
        // have finished.
        QCoro::waitFor(page.runPress());
        QCOMPARE(page.keyState(), KeyState::NotSaved);
        QVERIFY(!page.errorText().isEmpty());
        QVERIFY(page.errorText() != badKey);
    }

    // A stored key opens as good: the field holds it and the button moves on
    // without any request, whatever the field holds by then.
    void storedKeyOpensAsValid()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        m_store->items.insert(kAccount, "sk-stored");
        TutorialAPIKeyModel page(m_network, m_keyring->keychain, 1s);
        // Polled, since the stored key may reach the field only after the constructor has
        // returned.
        QTRY_COMPARE(page.apiKey(), QStringLiteral("sk-stored"));
        QCOMPARE(page.keyState(), KeyState::Valid);
        QCOMPARE(page.buttonKey(), QStringLiteral("tuto_next"));
        // Editing the field does not undo the stored key's Valid state: the press moves on without
        // sending the new text or storing it.
        page.setApiKey(QStringLiteral("sk-edited"));
        QSignalSpy next(&page, &TutorialAPIKeyModel::next);
        page.press();
        QCOMPARE(next.count(), 1);
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(storedKey(*m_store), QStringLiteral("sk-stored"));
    }

    // An error stays while the text is corrected, until the next press.
    void errorStaysUntilTheNextCheck()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on("GET", "/v1/models", Response::reply(401));
        // The first request gets 401 and the second gets 200; the test relies on the answers being
        // used in the order they were registered.
        server.on("GET", "/v1/models", Response::reply(200));
        TutorialAPIKeyModel page(m_network, m_keyring->keychain, 1s);
        page.setApiKey(QStringLiteral("sk-bad"));
        QCoro::waitFor(page.runPress());
        QCOMPARE(page.keyState(), KeyState::Invalid);
        page.setApiKey(QStringLiteral("sk-good"));
        // Changing the text does not clear the earlier Invalid result.
        QCOMPARE(page.keyState(), KeyState::Invalid);
        QCoro::waitFor(page.runPress());
        QCOMPARE(page.keyState(), KeyState::Valid);
        QCOMPARE(storedKey(*m_store), QStringLiteral("sk-good"));
    }

    // A check started before the page goes away still keeps a good key.
    void checkOutlivesThePage()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        // The reply is delayed so the check is still running when the page is deleted.
        server.on("GET", "/v1/models", Response::reply(200).withDelay(100));
        auto *page = new TutorialAPIKeyModel(m_network, m_keyring->keychain, 2s);
        page->setApiKey(QStringLiteral("sk-later"));
        page->press();
        QVERIFY(page->isValidating());
        // The page is deleted mid-check; the key must still reach the store afterwards.
        delete page;
        QTRY_COMPARE(storedKey(*m_store), QStringLiteral("sk-later"));
    }

private:
    std::unique_ptr<OpenAIKeyTestSupport::MemoryKeyring> m_keyring;
    std::shared_ptr<MemorySecretStore> m_store;
};

TARNEL_TEST(TstTutorialKeyPage)
#include "tst_tutorialkeypage.moc"
