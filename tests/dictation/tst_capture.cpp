#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioInput.h"
#include "dictation/AudioLevel.h"
#include "dictation/MicrophoneManager.h"
#include "core/Paths.h"
#include "dictation/SpeechError.h"
#include "dictation/SpeechManager.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"
#include "VirtualInput.h"
#include "WavFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Records about a second from the selected input and gives the level of the
// whole file.
void recordBriefly(SpeechManager &manager, float *level)
{
    int buffers = 0;
    manager.onLevelUpdate = [&](float) { ++buffers; };
    manager.startRecording(300);
    QTRY_VERIFY_WITH_TIMEOUT(buffers >= 12, 20000);
    manager.onLevelUpdate = nullptr;
    const QString path = manager.stopRecording().toLocalFile();
    const WavFile wav = WavFile::read(path);
    QVERIFY(QFile::remove(path));
    QVERIFY(!wav.samples.isEmpty());
    *level = AudioLevel::ofPcm16(wav.samples.constData(), wav.samples.size(), 1).value_or(-1);
}

// A speech manager on the test server's devices, with settings of its own
// that hold `storedChoice` as the chosen input when it is not empty, from
// before the device list is made.
struct Recorder
{
    explicit Recorder(const QString &storedChoice = {})
        : defaults(dir.filePath(QStringLiteral("Tarnel.conf")))
    {
        if (!storedChoice.isEmpty())
            defaults.setValue(MicrophoneManager::kSelectedMicrophoneKey, storedChoice);
        microphones = std::make_unique<MicrophoneManager>(&devices, &defaults);
        SpeechManager::Parts parts;
        parts.microphones = [this]() -> MicrophoneManager & { return *microphones; };
        parts.defaults = &defaults;
        manager = std::make_unique<SpeechManager>(parts);
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    AudioDevices devices;
    std::unique_ptr<MicrophoneManager> microphones;
    std::unique_ptr<SpeechManager> manager;
};

} // namespace

// Records for real from the test audio server: "virtmic" plays a 440 Hz tone
// at 0.3 of full scale (a level of about 0.78), and a second virtual input
// made here stays silent.
class TstCapture : public QObject
{
    Q_OBJECT

private slots:
    void recordsTheSelectedInput_data()
    {
        QTest::addColumn<bool>("tone");
        QTest::newRow("virtual microphone with a tone") << true;
        QTest::newRow("silent input") << false;
    }

    void recordsTheSelectedInput()
    {
        QFETCH(bool, tone);
        VirtualInput silent(QStringLiteral("tarnel_test_silent"));
        QVERIFY(silent.load());
        Recorder rig;
        const QString deviceId = tone ? QStringLiteral("virtmic") : silent.id();
        rig.microphones->selectDevice(deviceId);
        QCOMPARE(rig.microphones->selectedDeviceId(), deviceId);
        SpeechManager &manager = *rig.manager;
        QList<float> levels;
        bool onMainThread = true;
        manager.onLevelUpdate = [&](float level) {
            levels << level;
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        };

        manager.startRecording(300);
        // About two seconds of sound, however long the server takes to start
        // delivering it: 24 buffers of 85 ms.
        QTRY_VERIFY_WITH_TIMEOUT(levels.size() >= 24 && manager.recordingDuration() >= 2.0, 20000);
        const qsizetype buffersSeen = levels.size();
        const QUrl url = manager.stopRecording();
        QVERIFY(onMainThread);
        QVERIFY(manager.recordingDuration() >= 2.0);

        const QString path = url.toLocalFile();
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(Paths::recordingsDir()).absoluteFilePath());
        QCOMPARE(QFile::permissions(path) & 0x0077, QFileDevice::Permissions());
        const WavFile wav = WavFile::read(path);
        QVERIFY(QFile::remove(path));
        QCOMPARE(wav.riff, QByteArray("RIFF"));
        QCOMPARE(wav.wave, QByteArray("WAVE"));
        QCOMPARE(wav.format, quint16(1));
        QCOMPARE(wav.channels, quint16(1));
        QCOMPARE(wav.sampleRate, 16000u);
        QCOMPARE(wav.bitsPerSample, quint16(16));
        QCOMPARE(wav.riffSize, quint32(wav.fileSize - 8));
        QCOMPARE(wav.dataSize, quint32(wav.fileSize - 44));
        // Every buffer whose level was shown is in the file.
        QVERIFY2(wav.samples.size() >= buffersSeen * AudioInput::kFramesPerBuffer,
                 qPrintable(QStringLiteral("%1 samples for %2 buffers").arg(wav.samples.size()).arg(buffersSeen)));

        const float level = AudioLevel::ofPcm16(wav.samples.constData(), wav.samples.size(), 1).value_or(-1);
        if (tone) {
            QVERIFY2(level > 0.6f, qPrintable(QString::number(level)));
            QVERIFY(levels.last() > 0.6f);
        } else {
            QVERIFY2(level < 0.05f, qPrintable(QString::number(level)));
            QVERIFY(levels.last() < 0.05f);
        }
    }

    void recordsAnInputPluggedInLater()
    {
        // The capture has been in use before the input appears, as with a
        // microphone plugged in while the application runs.
        Recorder rig;
        float before = -1;
        recordBriefly(*rig.manager, &before);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(before > 0.6f, qPrintable(QString::number(before)));

        VirtualInput late(QStringLiteral("tarnel_test_late"));
        QVERIFY(late.load());
        // Chosen as soon as the server has it, before any list has caught up.
        rig.microphones->selectDevice(late.id());
        // The silent input, not the default one playing the tone.
        float level = -1;
        recordBriefly(*rig.manager, &level);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(level >= 0 && level < 0.05f, qPrintable(QString::number(level)));
    }

    void aChosenInputThatIsMissingRecordsNothing()
    {
        // Chosen, then unplugged before the list caught up: the default
        // input, which plays a tone, must not be recorded in its place.
        Recorder rig;
        rig.microphones->selectDevice(QStringLiteral("tarnel_test_unplugged"));
        SpeechManager &manager = *rig.manager;
        int buffers = 0;
        manager.onLevelUpdate = [&](float) { ++buffers; };

        QString description;
        manager.onStartFailed = [&](const QString &text) { description = text; };
        manager.startRecording(300);
        QVERIFY(QTest::qWaitFor([&] { return !description.isEmpty(); }, 10000));
        QVERIFY2(description.startsWith(QLatin1String("Audio error: ")), qPrintable(description));
        QVERIFY2(description.contains(QLatin1String("tarnel_test_unplugged")), qPrintable(description));
        QVERIFY(QDir(Paths::recordingsDir()).entryList({QStringLiteral("tarnel_*.wav")}, QDir::Files).isEmpty());
        QVERIFY(manager.stopRecording().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(buffers, 0);
    }

    // The first recording starts before the server has given its list: the
    // capture checks the stored choice against the server itself, as the
    // list would, without the start waiting for the list.
    void firstRecordingResolvesTheStoredChoice_data()
    {
        QTest::addColumn<QString>("stored"); // after the silent input's name
        QTest::addColumn<bool>("silentRecorded");
        QTest::newRow("present: the choice") << QString() << true;
        QTest::newRow("missing: the default input") << QStringLiteral("_unplugged") << false;
        QTest::newRow("an output's monitor: the default input") << QStringLiteral("_feed.monitor") << false;
    }

    void firstRecordingResolvesTheStoredChoice()
    {
        QFETCH(QString, stored);
        QFETCH(bool, silentRecorded);
        VirtualInput silent(QStringLiteral("tarnel_test_stored"));
        QVERIFY(silent.load());
        // Made as the first press makes them.
        Recorder rig(silent.id() + stored);
        SpeechManager &manager = *rig.manager;
        int buffers = 0;
        manager.onLevelUpdate = [&](float) { ++buffers; };

        manager.startRecording(300);
        QVERIFY2(rig.microphones->availableDevices().isEmpty(), "the start waited for the device list");
        QTRY_VERIFY_WITH_TIMEOUT(buffers >= 12, 20000);
        const QString path = manager.stopRecording().toLocalFile();
        const WavFile wav = WavFile::read(path);
        QVERIFY(QFile::remove(path));
        const float level = AudioLevel::ofPcm16(wav.samples.constData(), wav.samples.size(), 1).value_or(-1);
        if (silentRecorded)
            QVERIFY2(level >= 0 && level < 0.05f, qPrintable(QString::number(level)));
        else
            QVERIFY2(level > 0.6f, qPrintable(QString::number(level)));
        // The list, once in, shows the same choice.
        QTRY_VERIFY(rig.devices.hasList());
        QCOMPARE(rig.microphones->selectedDeviceId(), silentRecorded ? silent.id() : QString());
    }

    void voiceMonitorHearsTheDefaultInput()
    {
        // As the agent uses it: the handler stops the monitor, which is
        // stopped once more later.
        std::function<void()> stop;
        int calls = 0;
        bool onMainThread = true;
        stop = SpeechManager::startVoiceInterruptMonitor(0.03f, [&] {
            ++calls;
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            stop();
        });
        QTRY_VERIFY_WITH_TIMEOUT(calls > 0, 20000);
        // Calls already on their way when the monitor stopped are dropped.
        QCoreApplication::processEvents();
        QCOMPARE(calls, 1);
        stop();
        QVERIFY(onMainThread);
    }
};

TARNEL_TEST(TstCapture)
#include "tst_capture.moc"
