/*
 * Drives a TTSManager built by SpeechRig, which holds the stored settings, a key, a fake
 * synthesizer (rig.synth) and a fake player (rig.player). A FakeHttpServer exports its base URL
 * under TARNEL_OPENAI_URL and answers the speech POST at OpenAISpeech::kPath. Each test stores its
 * settings before it builds the rig. It starts speak, fetchSpeechAudio or playAudioData through
 * launched and polls the dereferenced result until it reads true. The tests end the speech from
 * the fake's side with endUtterance or endClip, or through stop, a watchdog or the manager's
 * destruction, and then check what was spoken, played, requested and logged.
 */
#include "FakeHttpServer.h"
#include "agent/OpenAISpeech.h"
#include "SpeechRig.h"
#include "TestRegistry.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Voices offered to the system path, in this order. fr-BE comes before fr-FR, so a bare "fr" takes
// the Belgian voice. "fro" starts with "fr" but must not count as a French voice.
const QList<SpeechVoice> kVoices = {
    {QStringLiteral("French (Belgium)"), QStringLiteral("fr-BE")},
    {QStringLiteral("French (France)"), QStringLiteral("fr-FR")},
    {QStringLiteral("English (Great Britain)"), QStringLiteral("en-GB")},
    {QStringLiteral("Old French"), QStringLiteral("fro")},
};

// Every message logged while it lives.
struct LogCollector
{
    // This is static because the handler below is a captureless lambda turned into a function
    // pointer, and such a lambda can only reach static state. Messages stay here after the
    // collector dies, until the next collector clears them.
    static inline QStringList messages;
    // The handler that was installed before this one; the destructor puts it back.
    QtMessageHandler previous;

    LogCollector()
    {
        // This is cleared so that each collector holds only what was logged during its own
        // lifetime.
        messages.clear();
        // Only the text is kept; type and context are dropped. Nothing is forwarded to the
        // previous handler, so messages are not printed while the collector lives.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            messages << text;
        });
    }
    ~LogCollector() { qInstallMessageHandler(previous); }
};

} // namespace

class TstSpeechOutput : public QObject
{
    Q_OBJECT

private:
    // Each test's own settings, none stored at first.
    std::unique_ptr<SpeechSettings> m_settings;
    // This dereferences m_settings, so it is valid only between init and cleanup.
    UserDefaults &settings() { return m_settings->settings; }

private slots:
    // QTest calls this before every test function and every data row, so one row's stored values
    // never reach the next.
    void init() { m_settings = std::make_unique<SpeechSettings>(); }
    void cleanup() { m_settings.reset(); }

    // Which path speaks: only the exact "apple" takes the system voice, and
    // speech switched off stops what sounds and says nothing.
    void provider_data()
    {
        QTest::addColumn<QVariant>("enabled");
        QTest::addColumn<QVariant>("provider");
        QTest::addColumn<QString>("path");
        // An invalid QVariant stands for a value never set. Speech is then on and goes to the
        // OpenAI path.
        QTest::newRow("defaults") << QVariant() << QVariant() << "openai";
        QTest::newRow("apple") << QVariant() << QVariant("apple") << "system";
        // The provider comparison is case-sensitive, so "Apple" falls through to OpenAI.
        QTest::newRow("Apple with a capital") << QVariant() << QVariant("Apple") << "openai";
        QTest::newRow("enabled true") << QVariant(true) << QVariant("apple") << "system";
        // Switched off wins over any provider.
        QTest::newRow("disabled") << QVariant(false) << QVariant("apple") << "none";
        QTest::newRow("disabled, openai") << QVariant(false) << QVariant() << "none";
    }

    void provider()
    {
        QFETCH(QVariant, enabled);
        QFETCH(QVariant, provider);
        QFETCH(QString, path);
        // The server answers every speech request with the tone MP3, so the OpenAI path has audio
        // to hand to the player.
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), QString::fromLatin1(OpenAISpeech::kPath),
                  FakeHttpServer::Response::reply(200, toneMp3(), "audio/mpeg"));
        settings().setValue(QStringLiteral("tts_enabled"), enabled);
        settings().setValue(QStringLiteral("tts_provider"), provider);
        SpeechRig rig(settings(), kVoices);
        const auto done = launched(rig.tts->speak(QStringLiteral("Bonjour à toi"), QStringLiteral("fr")));
        // The "none" path finishes without sending a request and without creating a synthesizer or
        // a player.
        if (path == QLatin1String("none")) {
            QTRY_VERIFY(*done);
            QCOMPARE(server.requestCount(), 0);
            QVERIFY(!rig.synth);
            QVERIFY(!rig.player);
            QVERIFY(!rig.tts->isSpeaking());
            return;
        }
        if (path == QLatin1String("system")) {
            // The synthesizer is created lazily, so the check guards against null before reading
            // its state.
            QTRY_VERIFY(rig.synth && rig.synth->speaking);
            QCOMPARE(rig.synth->spoken.size(), 1);
            QCOMPARE(rig.synth->spoken[0].text, QStringLiteral("Bonjour à toi"));
            QCOMPARE(server.requestCount(), 0);
            QVERIFY(rig.tts->isSpeaking());
            // The utterance ends only when the fake engine reports it; the task is expected to
            // stay pending until then.
            rig.synth->endUtterance();
        } else {
            QTRY_VERIFY(rig.player && rig.player->playing);
            // Exactly one request is sent, and the player receives the response body byte for
            // byte.
            QCOMPARE(server.requestCount(), 1);
            QCOMPARE(rig.player->played, QByteArrayList{toneMp3()});
            QVERIFY(!rig.synth);
            QVERIFY(rig.tts->isSpeaking());
            rig.player->endClip();
        }
        // Both paths converge here: once the sound ends, the caller goes on and isSpeaking turns
        // false.
        QTRY_VERIFY(*done);
        QVERIFY(!rig.tts->isSpeaking());
    }

    // The voice: the stored name when installed, else the language's first
    // voice, else none (the engine's own voice for the language).
    void systemVoice_data()
    {
        QTest::addColumn<QString>("voiceId");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("voice");
        // An empty voiceId means nothing is stored, so the first installed voice of the language
        // is picked.
        QTest::newRow("first of the language") << "" << "fr" << "French (Belgium)";
        QTest::newRow("stored voice wins") << "French (France)" << "fr" << "French (France)";
        QTest::newRow("stored voice of another language") << "English (Great Britain)" << "fr"
                                                          << "English (Great Britain)";
        // "Amélie" is not in kVoices, so the stored name is ignored and the language's first voice
        // is used instead.
        QTest::newRow("stored voice not installed") << "Amélie" << "fr" << "French (Belgium)";
        // A full tag picks the voice with that exact tag, not the first voice of the "fr" family.
        QTest::newRow("full tag") << "" << "fr-FR" << "French (France)";
        QTest::newRow("code is not a prefix of another") << "" << "fr" << "French (Belgium)";
        // An empty expected name means nullopt: no voice is installed for "de".
        QTest::newRow("no voice for the language") << "" << "de" << "";
    }

    void systemVoice()
    {
        QFETCH(QString, voiceId);
        QFETCH(QString, language);
        QFETCH(QString, voice);
        if (!voiceId.isEmpty())
            settings().setValue(QStringLiteral("tts_voice_id"), voiceId);
        SpeechRig rig(settings());
        // The voice list is passed in directly; this rig was built without voices.
        const std::optional<SpeechVoice> chosen = rig.tts->systemVoice(language, kVoices);
        // nullopt maps to an empty QString so that it compares equal to the "" rows.
        QCOMPARE(chosen ? chosen->name : QString(), voice);
        // With no installed voices the result is nullopt even when a voice name is stored, so a
        // stored name only counts when it is installed.
        QVERIFY(!rig.tts->systemVoice(QStringLiteral("fr"), {}));
    }

    // What the engine is asked: the caller's language before the app's, and
    // the stored rate on the engine's scale.
    void utterance_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QVariant>("appLanguage");
        QTest::addColumn<QVariant>("rate");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<double>("engineRate");
        // The caller's "en" wins over the app's "fr". An unset rate gives engine rate 0.0.
        QTest::newRow("caller's language") << "en" << QVariant("fr") << QVariant() << "English (Great Britain)"
                                           << "en-GB" << 0.0;
        // With no language from the caller, app_language "fr" applies. Stored rate 0.5 maps to
        // 0.0, the middle of the engine's scale.
        QTest::newRow("app language") << "" << QVariant("fr") << QVariant(0.5) << "French (Belgium)" << "fr-BE" << 0.0;
        // With no installed voice, voiceName is empty and the tag is the bare language. Stored
        // rate 0.75 maps to 0.5, matching 2 × 0.75 − 1.
        QTest::newRow("no voice, language only") << "de" << QVariant() << QVariant(0.75) << "" << "de" << 0.5;
        // 0.01 maps to 2 × 0.01 − 1 = −0.98, just above the engine's lower end.
        QTest::newRow("slowest") << "en" << QVariant() << QVariant(0.01) << "English (Great Britain)" << "en-GB" << -0.98;
        QTest::newRow("fastest") << "en" << QVariant() << QVariant(1.0) << "English (Great Britain)" << "en-GB" << 1.0;
        // Zero and negative stored rates do not map to −1. They fall back to the default engine
        // rate of 0.0.
        QTest::newRow("zero is the default") << "en" << QVariant() << QVariant(0) << "English (Great Britain)" << "en-GB"
                                             << 0.0;
        QTest::newRow("negative is the default") << "en" << QVariant() << QVariant(-2) << "English (Great Britain)"
                                                 << "en-GB" << 0.0;
    }

    void utterance()
    {
        QFETCH(QString, language);
        QFETCH(QVariant, appLanguage);
        QFETCH(QVariant, rate);
        QFETCH(QString, voice);
        QFETCH(QString, tag);
        QFETCH(double, engineRate);
        settings().setValue(QStringLiteral("tts_provider"), QStringLiteral("apple"));
        settings().setValue(QStringLiteral("app_language"), appLanguage);
        settings().setValue(QStringLiteral("tts_rate"), rate);
        SpeechRig rig(settings(), kVoices);
        // The empty language column is turned into nullopt, so speak must fall back on
        // app_language.
        launched(rig.tts->speak(QStringLiteral("Salut"), language.isEmpty() ? std::nullopt : std::optional(language)));
        // rig.synth stays null until the system path creates it, hence the guard inside the polled
        // expression.
        QTRY_COMPARE(rig.synth ? rig.synth->spoken.size() : 0, 1);
        const SpeechSynthesizer::Utterance &said = rig.synth->spoken[0];
        QCOMPARE(said.voiceName, voice);
        QCOMPARE(said.language, tag);
        QCOMPARE(said.rate, engineRate);
    }

    // A second text cuts the first off: the first caller goes on at once,
    // the second waits for its own end.
    void newerSpeechCutsOff()
    {
        settings().setValue(QStringLiteral("tts_provider"), QStringLiteral("apple"));
        SpeechRig rig(settings(), kVoices);
        const auto first = launched(rig.tts->speak(QStringLiteral("Un"), QStringLiteral("fr")));
        QTRY_VERIFY(rig.synth && rig.synth->speaking);
        const auto second = launched(rig.tts->speak(QStringLiteral("Deux"), QStringLiteral("fr")));
        QTRY_VERIFY(*first);
        // Cutting off the first text stops the engine exactly once before "Deux" is handed over.
        QCOMPARE(rig.synth->stopCount, 1);
        QCOMPARE(rig.synth->spoken.size(), 2);
        QVERIFY(rig.synth->speaking);
        QVERIFY(rig.tts->isSpeaking());
        // The second caller is still held while "Deux" sounds; only the end of its own utterance
        // releases it.
        QVERIFY(!*second);
        rig.synth->endUtterance();
        QTRY_VERIFY(*second);
        QVERIFY(!rig.tts->isSpeaking());
    }

    // stop() releases the waiting caller once; stopping again, or the
    // engine's late end, changes nothing, and the next speech waits anew.
    void stopReleasesTheCaller()
    {
        settings().setValue(QStringLiteral("tts_provider"), QStringLiteral("apple"));
        SpeechRig rig(settings(), kVoices);
        rig.tts->stop(); // nothing sounds: only the flag
        QVERIFY(!rig.synth);
        // stopCount counts calls to stop even when nothing was sounding.
        QCOMPARE(rig.tts->stopCount(), 1u);

        const auto first = launched(rig.tts->speak(QStringLiteral("Un"), QStringLiteral("fr")));
        QTRY_VERIFY(rig.synth && rig.synth->speaking);
        // The spy is attached after speech has started, so it only sees the changes that the stops
        // cause.
        QSignalSpy speaking(rig.tts.get(), &TTSManager::isSpeakingChanged);
        rig.tts->stop();
        rig.tts->stop();
        QTRY_VERIFY(*first);
        QVERIFY(!rig.tts->isSpeaking());
        // Two stops in a row yield exactly one isSpeakingChanged.
        QCOMPARE(speaking.size(), 1);

        const auto second = launched(rig.tts->speak(QStringLiteral("Deux"), QStringLiteral("fr")));
        QTRY_COMPARE(rig.synth->spoken.size(), 2);
        // This delivers anything still queued, such as a late end for the stopped utterance,
        // before checking that the new caller still waits.
        QCoreApplication::processEvents();
        QVERIFY(!*second);
        rig.synth->endUtterance();
        QTRY_VERIFY(*second);
    }

    // An engine that never reports the end (no audio server) does not hold
    // the caller for ever.
    void watchdogEndsAStuckUtterance()
    {
        settings().setValue(QStringLiteral("tts_provider"), QStringLiteral("apple"));
        TTSManager::Parts parts;
        // The watchdog values are kept small so the test finishes quickly. endUtterance is never
        // called here, so only the watchdog can release the caller.
        parts.watchdogBase = 50ms;
        parts.watchdogPerCharacter = 1ms;
        SpeechRig rig(settings(), kVoices, parts);
        const auto done = launched(rig.tts->speak(QStringLiteral("Jamais fini"), QStringLiteral("fr")));
        QTRY_VERIFY(rig.synth && rig.synth->speaking);
        QTRY_VERIFY(*done);
        // The watchdog also stops the engine, not just the waiting caller.
        QVERIFY(!rig.synth->speaking);
        QVERIFY(!rig.tts->isSpeaking());
    }

    // Speech stopped while the engine still starts is never said.
    void stoppedWhileTheEngineStarts()
    {
        settings().setValue(QStringLiteral("tts_provider"), QStringLiteral("apple"));
        SpeechRig rig(settings(), kVoices);
        // This must be set before speak so that the synthesizer speak creates is not ready yet.
        rig.synthesizerStartsReady = false;
        const auto done = launched(rig.tts->speak(QStringLiteral("Trop tôt"), QStringLiteral("fr")));
        // speak creates the synthesizer before it returns; only its readiness is delayed.
        QVERIFY(rig.synth);
        rig.tts->stop();
        // The engine becomes ready after stop, and the stopped text must not be handed to it.
        rig.synth->becomeReady();
        QTRY_VERIFY(*done);
        QVERIFY(rig.synth->spoken.isEmpty());
    }

    // The request's body: model, voice by the model's list, speed with one
    // decimal, instructions only for the default model.
    void requestBody_data()
    {
        QTest::addColumn<QVariant>("model");
        QTest::addColumn<QVariant>("voice");
        QTest::addColumn<QVariant>("speed");
        QTest::addColumn<QVariant>("instructions");
        QTest::addColumn<QString>("sentModel");
        QTest::addColumn<QString>("sentVoice");
        QTest::addColumn<double>("sentSpeed");
        QTest::addColumn<QString>("sentInstructions"); // empty: no member
        const QString defaults = OpenAISpeech::kDefaultInstructions;
        // With nothing stored, the model is gpt-4o-mini-tts, the voice nova, the speed 1.0, and
        // the default instructions are sent.
        QTest::newRow("defaults") << QVariant() << QVariant() << QVariant() << QVariant() << "gpt-4o-mini-tts"
                                  << "nova" << 1.0 << defaults;
        // A voice the model does not list is replaced by cedar, while an unset voice gives nova.
        // tts-1 gets no instructions member.
        QTest::newRow("tts-1 lacks marin") << QVariant("tts-1") << QVariant("marin") << QVariant() << QVariant()
                                           << "tts-1" << "cedar" << 1.0 << "";
        QTest::newRow("tts-1-hd has onyx") << QVariant("tts-1-hd") << QVariant("onyx") << QVariant(1.5) << QVariant()
                                           << "tts-1-hd" << "onyx" << 1.5 << "";
        // An unlisted model still accepts "verse". Stored instructions are left out because the
        // model is not the default one.
        QTest::newRow("other model, thirteen voices") << QVariant("gpt-5-tts") << QVariant("verse") << QVariant()
                                                      << QVariant("Calme") << "gpt-5-tts" << "verse" << 1.0 << "";
        QTest::newRow("voice names are case-sensitive") << QVariant() << QVariant("Nova") << QVariant() << QVariant()
                                                        << "gpt-4o-mini-tts" << "cedar" << 1.0 << defaults;
        // Speed is rounded to one decimal: 2.26 is sent as 2.3.
        QTest::newRow("speed rounded up") << QVariant() << QVariant() << QVariant(2.26) << QVariant()
                                          << "gpt-4o-mini-tts" << "nova" << 2.3 << defaults;
        // 0.04 rounds to 0.0 and is sent as 0.0, whereas a negative stored speed is replaced by
        // 1.0.
        QTest::newRow("tiny speed rounds to zero") << QVariant() << QVariant() << QVariant(0.04) << QVariant()
                                                   << "gpt-4o-mini-tts" << "nova" << 0.0 << defaults;
        QTest::newRow("negative speed") << QVariant() << QVariant() << QVariant(-1) << QVariant() << "gpt-4o-mini-tts"
                                        << "nova" << 1.0 << defaults;
        QTest::newRow("stored instructions") << QVariant() << QVariant("ash") << QVariant() << QVariant("Chuchote.")
                                             << "gpt-4o-mini-tts" << "ash" << 1.0 << "Chuchote.";
        // Empty stored instructions count as none, so the default text is sent.
        QTest::newRow("empty instructions") << QVariant() << QVariant() << QVariant() << QVariant("")
                                            << "gpt-4o-mini-tts" << "nova" << 1.0 << defaults;
    }

    void requestBody()
    {
        QFETCH(QVariant, model);
        QFETCH(QVariant, voice);
        QFETCH(QVariant, speed);
        QFETCH(QVariant, instructions);
        QFETCH(QString, sentModel);
        QFETCH(QString, sentVoice);
        QFETCH(double, sentSpeed);
        QFETCH(QString, sentInstructions);
        settings().setValue(QStringLiteral("openai_tts_model"), model);
        settings().setValue(QStringLiteral("openai_tts_voice"), voice);
        settings().setValue(QStringLiteral("openai_tts_speed"), speed);
        settings().setValue(QStringLiteral("openai_tts_instructions"), instructions);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), QString::fromLatin1(OpenAISpeech::kPath),
                  FakeHttpServer::Response::reply(200, toneMp3(), "audio/mpeg"));
        SpeechRig rig(settings());
        // The input is trimmed and the emoji dropped; the expected body below carries just "Il
        // fait beau".
        const std::optional<QByteArray> audio = QCoro::waitFor(rig.tts->fetchSpeechAudio(QStringLiteral(" Il fait beau 🌞 ")));
        QCOMPARE(audio, std::optional(toneMp3()));

        QCOMPARE(server.requestCount(), 1);
        const FakeHttpServer::Request request = server.lastRequest();
        // The key from the rig is sent as a bearer token.
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer ") + SpeechRig::kKey.toUtf8());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // QJsonObject equality is exact, so any extra member in the sent body fails the test.
        QJsonObject expected{{"model", sentModel},
                             {"input", "Il fait beau"},
                             {"voice", sentVoice},
                             {"response_format", "mp3"},
                             {"speed", sentSpeed}};
        if (!sentInstructions.isEmpty())
            expected.insert(QStringLiteral("instructions"), sentInstructions);
        QCOMPARE(request.json().object(), expected);
        // openAIVoice reports the same resolved voice that was sent, including the cedar fallback.
        QCOMPARE(rig.tts->openAIVoice(), sentVoice);
    }

    // The key goes to the OpenAI host only: a redirect elsewhere is not followed.
    void theKeyNeverFollowsARedirect()
    {
        const QString path = QString::fromLatin1(OpenAISpeech::kPath);
        FakeHttpServer elsewhere;
        elsewhere.on(QStringLiteral("POST"), path, FakeHttpServer::Response::reply(200, toneMp3(), "audio/mpeg"));
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), path,
                  FakeHttpServer::Response::reply(307).withHeader("Location", elsewhere.url(path).toEncoded()));
        SpeechRig rig(settings());

        const std::optional<QByteArray> audio = QCoro::waitFor(rig.tts->fetchSpeechAudio(QStringLiteral("Bonjour")));

        // The tone can only arrive by following the redirect, so receiving anything other than the
        // tone shows the redirect was not followed.
        QVERIFY(audio != std::optional(toneMp3()));
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(elsewhere.requestCount(), 0);
    }

    // Whatever goes wrong with the OpenAI voice, the text is still heard, in
    // the system voice of the app's language; the key is never logged.
    void openAIFallbacks_data()
    {
        QTest::addColumn<FakeHttpServer::Response>("answer");
        QTest::addColumn<bool>("haveKey");
        QTest::addColumn<bool>("played");
        QTest::addColumn<bool>("fetchGivesBody"); // fetching leaves playability to the player
        QTest::newRow("MP3") << FakeHttpServer::Response::reply(200, toneMp3(), "audio/mpeg") << true << true << true;
        // A 200 response with a body that is not MP3 is still returned by fetchSpeechAudio, but
        // playback fails and the text goes to the system voice.
        QTest::newRow("not MP3") << FakeHttpServer::Response::reply(200, "<html>oops</html>", "audio/mpeg") << true
                                 << false << true;
        QTest::newRow("429") << FakeHttpServer::Response::json(QJsonObject{{"error", "rate"}}, 429) << true << false
                             << false;
        QTest::newRow("401") << FakeHttpServer::Response::reply(401) << true << false << false;
        // neverAnswer relies on requestTimeout, which openAIFallbacks lowers to 300 ms.
        QTest::newRow("time-out") << FakeHttpServer::Response::neverAnswer() << true << false << false;
        QTest::newRow("dropped") << FakeHttpServer::Response::drop() << true << false << false;
        // With no key no request is sent, so requestCount stays 0.
        QTest::newRow("no key") << FakeHttpServer::Response::reply(200, toneMp3(), "audio/mpeg") << false << false
                                << false;
    }

    void openAIFallbacks()
    {
        QFETCH(FakeHttpServer::Response, answer);
        QFETCH(bool, haveKey);
        QFETCH(bool, played);
        QFETCH(bool, fetchGivesBody);
        // app_language is "en" while speak asks for "fr", so the fallback voice shows which
        // language the fallback uses.
        settings().setValue(QStringLiteral("app_language"), QStringLiteral("en"));
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), QString::fromLatin1(OpenAISpeech::kPath), answer);
        TTSManager::Parts parts;
        // This keeps the time-out row short; the default timeout is not used.
        parts.requestTimeout = 300ms;
        SpeechRig rig(settings(), kVoices, parts);
        // The key is cleared on the rig before any speech starts.
        if (!haveKey)
            rig.key = QString();
        // The collector is created after the rig, so it captures the messages logged by speaking
        // and fetching.
        LogCollector log;

        const auto done = launched(rig.tts->speak(QStringLiteral("Hello there"), QStringLiteral("fr")));
        if (played) {
            QTRY_VERIFY(rig.player && rig.player->playing);
            rig.player->endClip();
        } else {
            // The longer limit leaves room for the time-out row to expire before the system voice
            // starts.
            QTRY_VERIFY_WITH_TIMEOUT(rig.synth && rig.synth->speaking, 10000);
            QCOMPARE(rig.synth->spoken[0].text, QStringLiteral("Hello there"));
            QCOMPARE(rig.synth->spoken[0].language, QStringLiteral("en-GB")); // the app's, not the caller's
            QVERIFY(!rig.player || rig.player->played.isEmpty());
            rig.synth->endUtterance();
        }
        QTRY_VERIFY(*done);
        // A request reaches the server exactly when a key is present.
        QCOMPARE(server.requestCount() > 0, haveKey);
        // Each captured line is checked for the key, and any offending line is printed in the
        // failure message.
        for (const QString &line : std::as_const(LogCollector::messages))
            QVERIFY2(!line.contains(SpeechRig::kKey), qPrintable(line));

        // A second fetch against the same answer: with a 200 it returns the body even when it is
        // not MP3, and with an error, time-out, dropped connection or missing key it returns
        // nullopt.
        const std::optional<QByteArray> audio = QCoro::waitFor(rig.tts->fetchSpeechAudio(QStringLiteral("Hello")));
        QCOMPARE(audio.has_value(), fetchGivesBody);
    }

    void fetchNeedsSomethingToSay()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        SpeechRig rig(settings());
        // Only emoji and whitespace remain, which leaves nothing to say, so the fetch returns
        // nullopt without a request. No route is registered on the server.
        QVERIFY(!QCoro::waitFor(rig.tts->fetchSpeechAudio(QStringLiteral(" 🎉 👍 \n"))));
        QCOMPARE(server.requestCount(), 0);
    }

    // stop() while the request is on its way: the audio is never played and
    // nothing else is said.
    void stopAbandonsTheRequest()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        // held keeps each request unanswered until release is called.
        server.on(QStringLiteral("POST"), QString::fromLatin1(OpenAISpeech::kPath), FakeHttpServer::Response::held());
        SpeechRig rig(settings());
        const auto spoken = launched(rig.tts->speak(QStringLiteral("Une réponse")));
        // This starts true, so reading false proves that the fetch finished without audio.
        bool fetched = true;
        launched([](TTSManager &tts, bool &result) -> QCoro::Task<void> {
            result = (co_await tts.fetchSpeechAudio(QStringLiteral("La suite"))).has_value();
        }(*rig.tts, fetched));
        // Both the speech request and the fetch request must be waiting before stop is called.
        QVERIFY(server.waitForRequests(2));
        QVERIFY(rig.tts->isSpeaking());
        rig.tts->stop();
        QTRY_VERIFY(*spoken);
        QTRY_VERIFY(!fetched);
        // The answers are released only after stop. Neither may reach the player or start a
        // fallback to the system voice.
        server.release(FakeHttpServer::Response::reply(200, toneMp3(), "audio/mpeg"));
        server.release(FakeHttpServer::Response::reply(200, toneMp3(), "audio/mpeg"));
        QTest::qWait(50); // nothing may arrive late: there is no signal for "nothing"
        QVERIFY(!rig.player || rig.player->played.isEmpty());
        // The synthesizer was never created, so stop did not fall back to the system voice.
        QVERIFY(!rig.synth);
        QVERIFY(!rig.tts->isSpeaking());
    }

    // A manager that goes while its speech sounds or its request is on the
    // way lets its callers go on, and what arrives later touches nothing of
    // it (the sanitizer run reports any such touch).
    void managerGoesWithSpeechPending_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::newRow("system voice sounding") << "apple";
        QTest::newRow("speech request on its way") << "openai";
    }

    void managerGoesWithSpeechPending()
    {
        QFETCH(QString, provider);
        settings().setValue(QStringLiteral("tts_provider"), provider);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), QString::fromLatin1(OpenAISpeech::kPath), FakeHttpServer::Response::held());
        SpeechRig rig(settings(), kVoices);
        const auto spoken = launched(rig.tts->speak(QStringLiteral("Une réponse"), QStringLiteral("fr")));
        bool fetched = true;
        const auto fetchDone = launched([](TTSManager &tts, bool &result) -> QCoro::Task<void> {
            result = (co_await tts.fetchSpeechAudio(QStringLiteral("La suite"))).has_value();
        }(*rig.tts, fetched));
        if (provider == QLatin1String("apple")) {
            QTRY_VERIFY(rig.synth && rig.synth->speaking);
            // On the system path only the fetch sends a request; the speech itself sounds on the
            // synthesizer.
            QVERIFY(server.waitForRequests(1));
        } else {
            // On the OpenAI path both the speech and the fetch are waiting on the server.
            QVERIFY(server.waitForRequests(2));
        }
        // The manager is destroyed while speech and requests are still pending.
        rig.tts.reset();
        // Every held request is answered after the manager is gone; those answers must not touch
        // it.
        while (server.heldCount() > 0)
            server.release(FakeHttpServer::Response::reply(200, toneMp3(), "audio/mpeg"));
        QTRY_VERIFY(*spoken);
        QTRY_VERIFY(*fetchDone);
        // Destroying the manager lets the fetch end without audio, even though its answer carries
        // the tone.
        QVERIFY(!fetched);
    }

    // Data that is not audio returns at once; audio plays until its end or
    // a stop.
    void playAudioData()
    {
        SpeechRig rig(settings());
        const auto garbage = launched(rig.tts->playAudioData("not audio at all"));
        // Data that is not audio finishes at once, without waiting for an event.
        QVERIFY(*garbage);
        QVERIFY(!rig.tts->isSpeaking());
        // The player exists and nothing has been handed to it.
        QVERIFY(rig.player->played.isEmpty());

        const auto clip = launched(rig.tts->playAudioData(toneMp3()));
        // A real clip starts playing before playAudioData yields.
        QVERIFY(rig.player->playing);
        QVERIFY(rig.tts->isSpeaking());
        rig.tts->stop();
        // stop halts the player immediately, before the caller resumes.
        QVERIFY(!rig.player->playing);
        QTRY_VERIFY(*clip);
        QVERIFY(!rig.tts->isSpeaking());

        const auto ended = launched(rig.tts->playAudioData(toneMp3()));
        rig.player->endClip();
        QTRY_VERIFY(*ended);
        // Two clips were played: the stopped one and the one that ended. The garbage data was
        // never played.
        QCOMPARE(rig.player->played.size(), 2);
    }
};

TARNEL_TEST(TstSpeechOutput)
#include "tst_speechoutput.moc"
