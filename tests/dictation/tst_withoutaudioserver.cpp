#include "AudioDevices.h"
#include "MicrophoneManager.h"
#include "Paths.h"
#include "SpeechError.h"
#include "SpeechManager.h"
#include "UserDefaults.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Run on its own, with PULSE_SERVER pointing nowhere (see CMakeLists.txt):
// a machine with no audio server, or one without any input.
class TstWithoutAudioServer : public QObject
{
    Q_OBJECT

private slots:
    void noInputIsListed()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("Tarnel.conf")));
        defaults.setValue(MicrophoneManager::kSelectedMicrophoneKey, QStringLiteral("virtmic"));
        AudioDevices devices;
        MicrophoneManager microphones(&devices, &defaults);
        QVERIFY(microphones.availableDevices().isEmpty());
        QCOMPARE(microphones.selectedDeviceId(), QString());
    }

    void recordingFailsAtOnceAndLeavesNothing()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("Tarnel.conf")));
        AudioDevices devices;
        MicrophoneManager microphones(&devices, &defaults);
        SpeechManager::Parts parts;
        parts.microphones = &microphones;
        parts.defaults = &defaults;
        SpeechManager manager(parts);

        bool thrown = false;
        try {
            manager.startRecording(300);
        } catch (const SpeechError &error) {
            thrown = true;
            QCOMPARE(error.kind(), SpeechError::Kind::AudioEngineError);
            QVERIFY2(error.description().startsWith(QLatin1String("Audio error: ")), qPrintable(error.description()));
        }
        QVERIFY(thrown);
        QVERIFY(QDir(Paths::tempDir()).entryList({QStringLiteral("tarnel_*.wav")}, QDir::Files).isEmpty());
        QVERIFY(manager.stopRecording().isEmpty());
    }

    void monitorStartsAndStopsQuietly()
    {
        int calls = 0;
        std::function<void()> stop = SpeechManager::startVoiceInterruptMonitor(0.03f, [&] { ++calls; });
        QCoreApplication::processEvents();
        stop();
        stop();
        QCOMPARE(calls, 0);
    }
};

std::unique_ptr<QObject> makeWithoutAudioServerTest()
{
    return std::make_unique<TstWithoutAudioServer>();
}

#include "tst_withoutaudioserver.moc"
