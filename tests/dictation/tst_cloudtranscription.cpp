/*
 * Tests the cloud transcription client against a local fake HTTP server, whose base URL is
 * exported through an environment variable before each call. Each test writes a recording of a
 * chosen size into a temporary folder, awaits the coroutine task, and checks the outcome's value
 * or error kind along with what the server received: method, path, headers and the exact multipart
 * body. The key comes either from a fixed provider (withKey) or from a keychain over an in-memory
 * secret store, whose mode stands for a working, locked, refusing or unreachable keyring. Fixed
 * error texts are compared in French unless a case switches the language around its description()
 * reads.
 */
#include "AwaitTask.h"
#include "dictation/CloudTranscription.h"
#include "dictation/CloudTranscriptionError.h"
#include "FakeHttpServer.h"
#include "core/KeychainHelper.h"
#include "MemorySecretStore.h"
#include "dictation/SystemError.h"
#include "TestRegistry.h"
#include "core/TextLanguage.h"
#include "core/UserDefaults.h"
#include "platform/network/NetworkAccess.h"


#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using Response = FakeHttpServer::Response;

namespace {

// A made-up key. The tests check that it reaches only the Authorization header of the expected
// host and never appears in an error text.
const QString testKey = QStringLiteral("sk-test-0123456789");
// The only route the fake servers are told to answer, except for the redirect target.
const QString path = QStringLiteral("/v1/audio/transcriptions");

// The texts of a missing key, pointing at where to enter one.
QString missingKeyFr()
{
    // Expected both for a missing or empty key from the provider and for an absent keychain item.
    return QStringLiteral("Clé OpenAI manquante. Saisissez-la dans Paramètres > API.");
}

QString missingKeyEn()
{
    return QStringLiteral("OpenAI key missing. Enter it in Settings > API.");
}

// Bytes that a text-minded encoder would mangle: NULs, CR, LF, high bytes.
QByteArray audioBytes(int size)
{
    // Byte i holds i mod 256, so any size from 256 up contains every byte value. For example, 1000
    // bytes run through 0–255 three times and end at 231, because 999 − 768 = 231.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i % 256);
    return bytes;
}

// What a transcription threw, as a short name, and its text.
std::pair<QString, QString> thrownKind(const TaskOutcome<QString> &outcome)
{
    // Names are picked by indexing with the enum value, so each array must list its names in the
    // order of that enum's values and have one for each kind.
    if (const auto e = outcome.errorAs<CloudTranscriptionError>()) {
        static const char *const names[] = {"requestFailed", "invalidResponse", "keyringLocked", "keyringUnavailable"};
        return {QString::fromLatin1(names[int(e->kind())]), e->description()};
    }
    if (const auto e = outcome.errorAs<SystemError>()) {
        static const char *const names[] = {"file", "network", "json"};
        return {QString::fromLatin1(names[int(e->kind())]), e->description()};
    }
    // An empty name means nothing was thrown. "other" stands for any other error type and comes
    // with no text.
    return {outcome.error ? QStringLiteral("other") : QString(), QString()};
}

} // namespace

class TstCloudTranscription : public QObject
{
    Q_OBJECT

private:
    // Holds every recording written by writeRecording for the whole test class.
    QTemporaryDir m_dir;
    // One network object shared by every transcription built in this class.
    NetworkAccess m_network;
    // Not asked: these transcriptions are handed their key.
    KeychainHelper m_keychain{std::make_shared<MemorySecretStore>()};

    // The key provider returns the given optional unchanged. nullopt, an empty string and a real
    // key therefore each reach the client's own key checks.
    CloudTranscription withKey(const std::optional<QString> &key, std::chrono::milliseconds timeout = CloudTranscription::requestTimeout)
    {
        return CloudTranscription(m_network, m_keychain, [key] { return key; }, timeout);
    }

    QString writeRecording(int size)
    {
        // The file is named by its size, so two writes of the same size reuse one file. The
        // concurrent upload test uses two different sizes.
        const QString file = m_dir.filePath(QStringLiteral("recording-%1.wav").arg(size));
        QFile out(file);
        // A failed or short write ends the whole run with qFatal, since every later check depends
        // on the file's exact bytes.
        if (!out.open(QIODevice::WriteOnly) || out.write(audioBytes(size)) != size)
            qFatal("cannot write the test recording");
        return file;
    }

private slots:
    // The fixed texts checked below are the French ones unless a case says.
    void initTestCase()
    {
        // Set once for the class. Cases that read another language switch to it and set French
        // back afterwards.
        TextLanguage::setAppLanguage(QStringLiteral("fr"));
    }

    void cleanupTestCase()
    {
        // nullopt clears the override, so test classes run after this one do not inherit French.
        TextLanguage::setAppLanguage(std::nullopt);
    }

    void uploadsTheRecordingAsMultipart_data()
    {
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<QByteArray>("languagePart");
        QTest::addColumn<int>("size");
        // No language leaves the language part out. "fr" sends it. An empty string still sends a
        // language part with an empty value, so empty and absent stay distinct.
        QTest::newRow("no language") << std::optional<QString>() << QByteArray() << 1000;
        QTest::newRow("fr") << std::optional<QString>(QStringLiteral("fr")) << QByteArray("fr") << 1000;
        QTest::newRow("empty text") << std::optional<QString>(QString()) << QByteArray("") << 1000;
        // Two minutes of speech: the body reaches the server in many pieces.
        QTest::newRow("long recording") << std::optional<QString>() << QByteArray() << 120 * 32000 + 44;
    }

    void uploadsTheRecordingAsMultipart()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(QByteArray, languagePart);
        QFETCH(int, size);
        FakeHttpServer server;
        // Done before transcribe, so the client's request reaches this server.
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), path, Response::json(QJsonObject{{"text", "Bonjour à tous"}}));
        const QByteArray audio = audioBytes(size);

        const auto outcome = awaitTask(withKey(testKey).transcribe(writeRecording(size), language));

        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, QStringLiteral("Bonjour à tous"));
        QCOMPARE(server.requestCount(), 1);
        const FakeHttpServer::Request request = server.lastRequest();
        QCOMPARE(request.method, QStringLiteral("POST"));
        QCOMPARE(request.path, path);
        QCOMPARE(request.header("Authorization"), "Bearer " + testKey.toUtf8());
        // The whole header must match: the boundary has to be an uppercase, hyphenated UUID with
        // nothing after it.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^multipart/form-data; boundary=([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                              "[0-9A-F]{4}-[0-9A-F]{12})$"))
                .match(QString::fromLatin1(request.header("Content-Type")));
        QVERIFY2(match.hasMatch(), request.header("Content-Type").constData());
        // The captured boundary is reused to build the expected body byte for byte.
        const QByteArray b = match.captured(1).toLatin1();

        // The parts come in a fixed order: file, model, response_format, then language only when
        // one is given, then the closing delimiter with its two trailing dashes. The binary audio
        // must arrive unchanged between its part headers and the CRLF.
        QByteArray expected = "--" + b + "\r\n"
            "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
            "Content-Type: audio/wav\r\n\r\n"
            + audio + "\r\n"
            "--" + b + "\r\n"
            "Content-Disposition: form-data; name=\"model\"\r\n\r\n"
            "gpt-4o-transcribe\r\n"
            "--" + b + "\r\n"
            "Content-Disposition: form-data; name=\"response_format\"\r\n\r\n"
            "json\r\n";
        // Tests whether the optional holds a value, not its text, so the empty-string row still
        // adds a part.
        if (language)
            expected += "--" + b + "\r\n"
                "Content-Disposition: form-data; name=\"language\"\r\n\r\n"
                + languagePart + "\r\n";
        expected += "--" + b + "--\r\n";
        QCOMPARE(request.body, expected);
    }

    void eachUploadHasItsOwnBoundary()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), path, Response::json(QJsonObject{{"text", "x"}}));
        const QString file = writeRecording(1000);
        QVERIFY(awaitTask(withKey(testKey).transcribe(file, std::nullopt)).value);
        QVERIFY(awaitTask(withKey(testKey).transcribe(file, std::nullopt)).value);
        QCOMPARE(server.requestCount(), 2);
        // The boundaries are compared through the whole Content-Type header. The same file sent
        // twice must not reuse a boundary.
        QVERIFY(server.requests().at(0).header("Content-Type") != server.requests().at(1).header("Content-Type"));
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
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        FakeHttpServer other;
        // For the cross-host row, the target is a second fake server at its own URL. For the
        // same-host row, the target is the first server itself.
        FakeHttpServer &target = sameOrigin ? server : other;
        const QString movedPath = QStringLiteral("/moved/audio/transcriptions");
        // A 307 keeps the POST method and body, so following it resends both the recording and the
        // Authorization header.
        server.on(QStringLiteral("POST"), path,
                  Response::reply(307).withHeader("Location", target.url(movedPath).toEncoded()));
        target.on(QStringLiteral("POST"), movedPath, Response::json(QJsonObject{{"text", "Bonjour"}}));

        const auto outcome = awaitTask(withKey(testKey).transcribe(writeRecording(1000), std::nullopt));

        if (sameOrigin) {
            // Followed as before, key, recording and all.
            QVERIFY(outcome.value);
            QCOMPARE(target.lastRequest().path, movedPath);
            QCOMPARE(target.lastRequest().header("Authorization"), "Bearer " + testKey.toUtf8());
            QVERIFY(target.lastRequest().body.contains(audioBytes(1000)));
        } else {
            // Not followed: the other host hears nothing, least of all the key.
            QVERIFY(outcome.error);
            // The client must fail, and the second server must have received no request at all.
            QCOMPARE(other.requestCount(), 0);
        }
    }

    void theKeyComesFromTheKeychain()
    {
        auto store = std::make_shared<MemorySecretStore>();
        KeychainHelper keychain(store);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), path, Response::json(QJsonObject{{"text", "ok"}}));
        const QString file = writeRecording(1000);

        // Both clients share one keychain and store. The first call finds no item and fails as a
        // missing key without sending anything. The second call reads the key inserted in between.
        const auto withoutItem = awaitTask(CloudTranscription(m_network, keychain).transcribe(file, std::nullopt));
        store->items.insert(QStringLiteral("openai_api_key"), testKey.toUtf8());
        const auto withItem = awaitTask(CloudTranscription(m_network, keychain).transcribe(file, std::nullopt));

        QCOMPARE(thrownKind(withoutItem), std::make_pair(QStringLiteral("requestFailed"), missingKeyFr()));
        QVERIFY(!withItem.error);
        // Only the call that had a key reached the server.
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(server.lastRequest().header("Authorization"), "Bearer " + testKey.toUtf8());
    }

    // A key that is there but withheld by the keyring, and a keyring that
    // cannot be reached, are not reported as a missing key; each text comes
    // in the language in force. Nothing is sent.
    void keyringOutcomes_data()
    {
        // Kept as an int in the data table and cast back to the enum in the test.
        QTest::addColumn<int>("mode"); // MemorySecretStore::Mode
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        using Mode = MemorySecretStore::Mode;
        // The absent rows store no item. Every other row stores the key, so only the keyring mode
        // keeps it from being read.
        QTest::newRow("absent, fr") << int(Mode::Working) << false << "fr" << "requestFailed" << missingKeyFr();
        QTest::newRow("absent, en") << int(Mode::Working) << false << "en" << "requestFailed" << missingKeyEn();
        QTest::newRow("locked, fr")
            << int(Mode::Locked) << true << "fr" << "keyringLocked"
            << QStringLiteral("Le trousseau est verrouillé : déverrouillez-le pour que Tarnel lise votre clé OpenAI, "
                              "puis recommencez.");
        QTest::newRow("locked, en")
            << int(Mode::Locked) << true << "en" << "keyringLocked"
            << QStringLiteral("The keyring is locked: unlock it so that Tarnel can read your OpenAI key, then try again.");
        QTest::newRow("refused, en") << int(Mode::Refuses) << true << "en" << "keyringUnavailable"
                                     << QStringLiteral("Keyring unavailable: it refused to hand out the OpenAI key.");
        QTest::newRow("refused, fr") << int(Mode::Refuses) << true << "fr" << "keyringUnavailable"
                                     << QStringLiteral("Trousseau indisponible : il a refusé de donner la clé OpenAI.");
        QTest::newRow("no keyring, en")
            << int(Mode::Unreachable) << true << "en" << "keyringUnavailable"
            << QStringLiteral("Keyring unavailable: no Secret Service answers in this session, so the OpenAI key "
                              "cannot be read.");
        QTest::newRow("no keyring, fr")
            << int(Mode::Unreachable) << true << "fr" << "keyringUnavailable"
            << QStringLiteral("Trousseau indisponible : aucun service de secrets ne répond dans cette session, la clé "
                              "OpenAI ne peut pas être lue.");
    }

    void keyringOutcomes()
    {
        QFETCH(int, mode);
        QFETCH(bool, stored);
        QFETCH(QString, language);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        auto store = std::make_shared<MemorySecretStore>();
        if (stored)
            store->items.insert(QStringLiteral("openai_api_key"), testKey.toUtf8());
        store->mode = MemorySecretStore::Mode(mode);
        KeychainHelper keychain(store);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), path, Response::json(QJsonObject{{"text", "ok"}}));

        const auto outcome = awaitTask(CloudTranscription(m_network, keychain).transcribe(writeRecording(1000), std::nullopt));

        // The kind is checked first. The description is then read under the row's language, so for
        // the English rows the text must be produced when description() is called. French is
        // restored before the compare, since a failing QCOMPARE returns at once and would skip the
        // restore.
        QCOMPARE(thrownKind(outcome).first, kind);
        TextLanguage::setAppLanguage(language);
        const QString description = thrownKind(outcome).second;
        TextLanguage::setAppLanguage(QStringLiteral("fr"));
        QCOMPARE(description, text);
        // No keyring outcome sends a request.
        QCOMPARE(server.requestCount(), 0);
    }

    // The service's own texts, in English for an English session.
    void textsInEnglish()
    {
        TextLanguage::setAppLanguage(QStringLiteral("en"));
        // Both texts are read under English and French is restored before comparing, so a failed
        // compare cannot leave the language switched.
        const QString empty = CloudTranscriptionError::emptyRecording().description();
        const QString invalid = CloudTranscriptionError::invalidResponse().description();
        TextLanguage::setAppLanguage(QStringLiteral("fr"));
        QCOMPARE(empty, QStringLiteral("Empty recording. Try again."));
        QCOMPARE(invalid, QStringLiteral("Invalid response"));
    }

    void sendsOnlyWithAKeyAndSpeech_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<QString>("error"); // empty: the upload is sent
        // Only an absent or empty key counts as missing; a key of spaces is sent as is. Files
        // under 1000 bytes are rejected as an empty recording: 999 and 0 fail, while 1000 is sent.
        QTest::newRow("no key") << std::optional<QString>() << 5000 << missingKeyFr();
        QTest::newRow("empty key") << std::optional<QString>(QString()) << 5000 << missingKeyFr();
        QTest::newRow("key of spaces") << std::optional<QString>(QStringLiteral("  ")) << 5000 << QString();
        QTest::newRow("999 bytes") << std::optional<QString>(testKey) << 999 << QStringLiteral("Enregistrement vide. Reessaie.");
        QTest::newRow("1000 bytes") << std::optional<QString>(testKey) << 1000 << QString();
        QTest::newRow("empty file") << std::optional<QString>(testKey) << 0 << QStringLiteral("Enregistrement vide. Reessaie.");
    }

    void sendsOnlyWithAKeyAndSpeech()
    {
        QFETCH(std::optional<QString>, key);
        QFETCH(int, fileSize);
        QFETCH(QString, error);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), path, Response::json(QJsonObject{{"text", "ok"}}));

        const auto outcome = awaitTask(withKey(key).transcribe(writeRecording(fileSize), std::nullopt));

        // An empty error column means the upload must go out exactly once.
        if (error.isEmpty()) {
            QVERIFY(!outcome.error);
            QCOMPARE(server.requestCount(), 1);
            return;
        }
        // Every rejected row fails as requestFailed before any request is made.
        QCOMPARE(thrownKind(outcome), std::make_pair(QStringLiteral("requestFailed"), error));
        QCOMPARE(server.requestCount(), 0);
    }

    void anUnreadableFileFailsWithoutARequest()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        // A missing file fails as the file kind of SystemError, before anything is sent.
        const auto outcome = awaitTask(withKey(testKey).transcribe(m_dir.filePath(QStringLiteral("missing.wav")), std::nullopt));
        QCOMPARE(thrownKind(outcome).first, QStringLiteral("file"));
        QCOMPARE(server.requestCount(), 0);
    }

    void readsTheReply_data()
    {
        QTest::addColumn<Response>("reply");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("thrown"); // see thrownKind(); empty when nothing is thrown
        QTest::addColumn<QString>("error"); // the exact text, when the error has a fixed one

        // The text comes back as given, surrounding spaces included.
        QTest::newRow("200 text") << Response::json(QJsonObject{{"text", " Salut, ça va ? "}})
                                  << QStringLiteral(" Salut, ça va ? ") << QString() << QString();
        // A 200 with no text, or with a text that is not a string, is not an error: the transcript
        // is empty.
        QTest::newRow("200 empty object") << Response::json(QJsonObject{}) << QString() << QString() << QString();
        QTest::newRow("200 text not a string") << Response::json(QJsonObject{{"text", 42}}) << QString() << QString() << QString();
        // A top-level array is an invalid response. A body that is not JSON fails as a json
        // SystemError, whose text is not fixed and is not compared.
        QTest::newRow("200 array") << Response::json(QJsonArray{QJsonObject{{"text", "x"}}}) << QString()
                                   << QStringLiteral("invalidResponse") << QStringLiteral("Réponse invalide");
        QTest::newRow("200 not JSON") << Response::reply(200, "<html>gateway</html>", "text/html") << QString()
                                      << QStringLiteral("json") << QString();
        // A failing status gives a text with only the status number. The server's own message,
        // here about the key, is not passed on.
        QTest::newRow("401") << Response::json(QJsonObject{{"error", QJsonObject{{"message", "Incorrect API key"}}}}, 401)
                             << QString() << QStringLiteral("requestFailed") << QStringLiteral("Transcription HTTP 401");
        QTest::newRow("500") << Response::reply(500, "oops") << QString() << QStringLiteral("requestFailed")
                             << QStringLiteral("Transcription HTTP 500");
    }

    void readsTheReply()
    {
        QFETCH(Response, reply);
        QFETCH(QString, transcript);
        QFETCH(QString, thrown);
        QFETCH(QString, error);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), path, reply);

        const auto outcome = awaitTask(withKey(testKey).transcribe(writeRecording(4000), std::nullopt));

        // Every reply, whether it succeeds or fails, comes from exactly one request.
        QCOMPARE(server.requestCount(), 1);
        const auto [kind, description] = thrownKind(outcome);
        QCOMPARE(kind, thrown);
        if (thrown.isEmpty())
            QCOMPARE(*outcome.value, transcript);
        else if (!error.isEmpty())
            QCOMPARE(description, error);
        // No description may contain the key, including the 401 whose body complains about it.
        QVERIFY(!description.contains(testKey));
    }

    void aReplySlowerThanTheTimeOutFails()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        // With no answer coming, only the client's 300 ms timeout ends the request, and it
        // surfaces as the network kind.
        server.on(QStringLiteral("POST"), path, Response::neverAnswer());

        const auto outcome = awaitTask(withKey(testKey, std::chrono::milliseconds(300)).transcribe(writeRecording(4000), std::nullopt));

        const auto [kind, description] = thrownKind(outcome);
        QCOMPARE(kind, QStringLiteral("network"));
        QVERIFY(!description.contains(testKey));
    }

    // Uploads share one thread: two in flight at once each come back with
    // their own answer, whichever the server took first.
    void uploadsInFlightTogetherEachGetTheirOwnAnswer()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        // Held replies keep each request open until release() answers it.
        server.on(QStringLiteral("POST"), path, Response::held());
        const int shortSize = 1000;
        const int longSize = 120 * 32000 + 44;

        // Both tasks are created before either is awaited. waitForRequests(2) then shows both
        // requests arrived together, before any answer.
        QCoro::Task<QString> shortUpload = withKey(testKey).transcribe(writeRecording(shortSize), std::nullopt);
        QCoro::Task<QString> longUpload = withKey(testKey).transcribe(writeRecording(longSize), std::nullopt);
        QVERIFY(server.waitForRequests(2));
        QCOMPARE(server.heldCount(), 2);
        // The bodies differ in size, so their arrival order can be told apart. The checks below
        // expect the first release to answer the first request that arrived.
        const bool shortCameFirst = server.requests().at(0).body.size() < server.requests().at(1).body.size();
        QVERIFY(server.release(Response::json(QJsonObject{{"text", "un"}})));
        QVERIFY(server.release(Response::json(QJsonObject{{"text", "deux"}})));

        // The tasks are moved into awaitTask, since each may be awaited only once.
        const auto shortOutcome = awaitTask(std::move(shortUpload));
        const auto longOutcome = awaitTask(std::move(longUpload));
        QVERIFY(shortOutcome.value && longOutcome.value);
        QCOMPARE(*shortOutcome.value, shortCameFirst ? QStringLiteral("un") : QStringLiteral("deux"));
        QCOMPARE(*longOutcome.value, shortCameFirst ? QStringLiteral("deux") : QStringLiteral("un"));
    }

    void callersSendTheStoredLanguageUnlessAuto_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<std::optional<QString>>("expected");
        // An absent setting and "auto" both give nullopt, so no language part is sent. Any other
        // stored text, even an empty one, passes through unchanged.
        QTest::newRow("absent") << QVariant() << std::optional<QString>();
        QTest::newRow("auto") << QVariant(QStringLiteral("auto")) << std::optional<QString>();
        QTest::newRow("fr") << QVariant(QStringLiteral("fr")) << std::optional<QString>(QStringLiteral("fr"));
        QTest::newRow("empty text") << QVariant(QStringLiteral("")) << std::optional<QString>(QString());
    }

    void callersSendTheStoredLanguageUnlessAuto()
    {
        QFETCH(QVariant, stored);
        QFETCH(std::optional<QString>, expected);
        // languageKey is a Latin-1 char constant, converted here to the settings key text.
        const QString key = QString::fromLatin1(CloudTranscription::languageKey);
        QTemporaryDir folder;
        // A settings file of its own in a temporary folder, so each row starts from an empty
        // store.
        UserDefaults settings(folder.filePath(QStringLiteral("Tarnel.conf")));
        if (stored.isValid())
            settings.setValue(key, stored);
        QCOMPARE(CloudTranscription::languageSetting(settings), expected);
    }
};

// Registers the class with the registry whose tests main() runs.
TARNEL_TEST(TstCloudTranscription)
#include "tst_cloudtranscription.moc"
