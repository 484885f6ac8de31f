#include "platform/audio/AudioPlayer.h"
#include "SpeechRig.h"
#include "ScopedEnvironment.h"
#include "ServiceSkip.h"
#include "SilentSocket.h"
#include "platform/audio/SpeechSynthesizer.h"
#include "TestRegistry.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

bool haveAudioServer()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

} // namespace

// The real engine and player, into the test audio server's null sink.
class TstSpeechDevices : public QObject
{
    Q_OBJECT

private:
    // Each test's own settings, none stored at first.
    std::unique_ptr<SpeechSettings> m_settings;
    UserDefaults &settings() { return m_settings->settings; }

private slots:
    void init() { m_settings = std::make_unique<SpeechSettings>(); }
    void cleanup() { m_settings.reset(); }

    void mp3Recognised_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("mp3");
        const QByteArray tone = toneMp3();
        QByteArray tag("ID3\x04\x00\x00\x00\x00\x00\x05" "abcde", 15);
        QTest::newRow("tone") << tone << true;
        QTest::newRow("behind an ID3 tag") << tag + tone << true;
        QTest::newRow("one whole frame") << tone.left(72 * 24000 / 16000) << true;
        QTest::newRow("first frame cut short") << tone.left(20) << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("text") << QByteArray("{\"error\":\"quota\"}") << false;
        QTest::newRow("HTML") << QByteArray("<html><body>Too many requests</body></html>") << false;
        QTest::newRow("sync bits then junk") << QByteArray("\xFF\xFB\x90\x00junkjunkjunk", 16) + QByteArray(500, 'x')
                                              << false;
        QTest::newRow("WAV") << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << false;
    }

    void mp3Recognised()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, mp3);
        QVERIFY(!toneMp3().isEmpty());
        QCOMPARE(AudioPlayer::looksLikeMp3(data), mp3);
    }

    void mp3PlaysToItsEnd()
    {
        if (!haveAudioServer())
            SKIP_WITHOUT_SERVICE("no audio server");
        std::unique_ptr<AudioPlayer> player = AudioPlayer::create();
        QVERIFY(!player->load("not audio"));
        QVERIFY(player->load(toneMp3()));
        QSignalSpy finished(player.get(), &AudioPlayer::finished);
        player->play();
        QVERIFY(player->isPlaying());
        QVERIFY(finished.wait(15000));
        QVERIFY(!player->isPlaying());
        QCOMPARE(finished.size(), 1);
    }

    // One utterance of the speech-dispatcher engine, awaited to its end
    // (not the watchdog's), through the shared path the agent uses.
    void speechdUtterance()
    {
        if (!haveAudioServer())
            SKIP_WITHOUT_SERVICE("no audio server");
        settings().setValue(QStringLiteral("tts_provider"), QStringLiteral("apple"));
        TTSManager::Parts parts;
        parts.watchdogBase = 600s;
        SpeechSynthesizer *engine = nullptr;
        parts.makeSynthesizer = [&engine] {
            std::unique_ptr<SpeechSynthesizer> made = SpeechSynthesizer::create();
            engine = made.get();
            return made;
        };
        QNetworkAccessManager network;
        TTSManager tts(settings(), network, parts);
        QVERIFY(!engine); // nothing is made before it is needed
        const auto done = launched(tts.speak(QStringLiteral("Bonjour, ceci est un essai."), QStringLiteral("fr")));
        QVERIFY(engine);
        QTRY_VERIFY_WITH_TIMEOUT(engine->isReady(), 30000);
        if (engine->voices().isEmpty())
            SKIP_WITHOUT_SERVICE("speech-dispatcher is not available");
        QTRY_VERIFY_WITH_TIMEOUT(tts.isSpeaking(), 5000);
        QSignalSpy ended(engine, &SpeechSynthesizer::utteranceEnded);
        QTRY_VERIFY_WITH_TIMEOUT(*done, 30000);
        QCOMPARE(ended.size(), 1);
        QVERIFY(!tts.isSpeaking());
    }

    // A speech server that takes the connection and never answers holds the
    // engine's start for good; the engine's end, at the quit, does not wait
    // on it, and what is left behind calls nothing that is gone.
    void silentSpeechServerHoldsNoQuit()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("speechd.sock"));
        SilentSocket silent(socket);
        QVERIFY(silent.listen());
        ScopedEnvironment address("SPEECHD_ADDRESS", QByteArray("unix_socket:") + QFile::encodeName(socket));
        std::unique_ptr<SpeechSynthesizer> engine = SpeechSynthesizer::create();
        QSignalSpy ready(engine.get(), &SpeechSynthesizer::ready);
        QVERIFY(QTest::qWaitFor([&] { return silent.connections() >= 1; }, 30000));
        QVERIFY(ready.isEmpty());
        engine.reset();
        // The engine left behind ends once its connection goes, and calls no one.
        silent.close();
    }
};

TARNEL_TEST(TstSpeechDevices)
#include "tst_speechdevices.moc"
