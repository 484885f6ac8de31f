#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioInput.h"
#include "dictation/MicrophoneManager.h"
#include "core/Paths.h"
#include "dictation/SpeechError.h"
#include "dictation/SpeechManager.h"
#include "core/UserDefaults.h"
#include "SilentSocket.h"

#include <algorithm>

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

bool hasInput(const AudioDevices &devices, const QString &id)
{
    const QList<AudioDevices::Input> inputs = devices.inputs();
    return std::any_of(inputs.cbegin(), inputs.cend(), [&](const AudioDevices::Input &input) { return input.id == id; });
}

// An audio server of this test's own at the address PULSE_SERVER names, with
// one silent input called "comeback".
class PrivateServer
{
public:
    ~PrivateServer() { stop(); }

    bool start()
    {
        const QString socket = qEnvironmentVariable("TARNEL_TEST_SERVER_SOCKET");
        QDir().mkpath(QFileInfo(socket).absolutePath());
        QFile::remove(socket);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        // Off the session bus: there the suite's own server already holds the
        // name every server claims, and a second one would give up.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("--use-pid-file=no"),
                         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                         QStringLiteral("--load=module-null-sink sink_name=comeback_feed"),
                         QStringLiteral("--load=module-remap-source master=comeback_feed.monitor source_name=comeback")});
        return m_process.waitForStarted();
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

private:
    QTemporaryDir m_runtime;
    QProcess m_process;
};

// A socket at the address PULSE_SERVER names that takes every connection
// and never says a word, as a sound server that is stuck or restarting does.
class SilentServer : public SilentSocket
{
public:
    SilentServer()
        : SilentSocket(qEnvironmentVariable("TARNEL_TEST_SERVER_SOCKET"))
    {
    }
};

} // namespace

// Run on its own, with PULSE_SERVER pointing at an address where no server
// listens (see CMakeLists.txt): a machine with no audio server, or one
// without any input.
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
        parts.microphones = [&microphones]() -> MicrophoneManager & { return microphones; };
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
        QVERIFY(QDir(Paths::recordingsDir()).entryList({QStringLiteral("tarnel_*.wav")}, QDir::Files).isEmpty());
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

    // A server that listens and never answers is no microphone, for as long
    // as it is silent: nothing waits on it beyond a bound, the tries to reach
    // it go on behind the scenes, and once a server answers at that address
    // its inputs and the user's choice come back.
    void silentServerIsNoMicrophoneUntilOneAnswers()
    {
        SilentServer silent;
        QVERIFY(silent.listen());
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("Tarnel.conf")));
        defaults.setValue(MicrophoneManager::kSelectedMicrophoneKey, QStringLiteral("comeback"));

        // libpulse alone gives up on an unanswered connection after 30 s.
        QElapsedTimer made;
        made.start();
        AudioDevices devices(nullptr, 100, 500);
        MicrophoneManager microphones(&devices, &defaults);
        QVERIFY2(made.elapsed() < 10000, "making the list waited on a server that does not answer");
        QVERIFY(microphones.availableDevices().isEmpty());
        QCOMPARE(microphones.selectedDeviceId(), QString());

        SpeechManager::Parts parts;
        parts.microphones = [&microphones]() -> MicrophoneManager & { return microphones; };
        parts.defaults = &defaults;
        int inputsMade = 0;
        parts.makeInput = [&inputsMade] {
            ++inputsMade;
            return AudioInput::create(2000);
        };
        SpeechManager manager(parts);
        // The start returns while the input still waits on the server, with
        // nothing of its failure on its way yet: that is said once the open's
        // bound ends.
        QString description;
        manager.onStartFailed = [&description](const QString &text) { description = text; };
        try {
            manager.startRecording(300);
        } catch (const SpeechError &error) {
            description = error.description();
        }
        QCoreApplication::sendPostedEvents();
        QVERIFY2(description.isEmpty(), "the start waited on a server that does not answer");
        QVERIFY(QTest::qWaitFor([&] { return !description.isEmpty(); }, 10000));
        QCOMPARE(description, SpeechError::audioEngineError(QStringLiteral("the audio server cannot be reached (Timeout)"))
                                  .description());
        QVERIFY(QDir(Paths::recordingsDir()).entryList({QStringLiteral("tarnel_*.wav")}, QDir::Files).isEmpty());
        QVERIFY(manager.stopRecording().isEmpty());
        // Once the list has given up on the server, a press fails at once
        // with the same words: no input waits out its bound again.
        QTRY_VERIFY_WITH_TIMEOUT(microphones.isAudioServerSilent(), 10000);
        const int inputsBefore = inputsMade;
        QString again;
        try {
            manager.startRecording(300);
        } catch (const SpeechError &error) {
            again = error.description();
        }
        QCOMPARE(again, description);
        QCOMPARE(inputsMade, inputsBefore);

        // The list keeps trying (beyond its first try),
        // and this thread keeps running meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(silent.connections() >= 4, 10000);
        QVERIFY(microphones.availableDevices().isEmpty());

        silent.close();
        PrivateServer server;
        QVERIFY(server.start());
        QTRY_VERIFY_WITH_TIMEOUT(hasInput(devices, QStringLiteral("comeback")), 20000);
        QTRY_COMPARE(microphones.selectedDeviceId(), QStringLiteral("comeback"));
        int buffers = 0;
        manager.onLevelUpdate = [&buffers](float) { ++buffers; };
        manager.startRecording(300);
        QVERIFY(QTest::qWaitFor([&] { return buffers > 0; }, 10000));
        const QUrl recording = manager.stopRecording();
        QVERIFY(recording.isLocalFile());
        QVERIFY(QFile::remove(recording.toLocalFile()));
    }

    // The first press makes the device list. On a server that takes the
    // connection and never answers, the press waits neither for that list
    // nor for the input: both give up behind it, and the failure is said as
    // at any later press.
    void firstPressWaitsForNoList()
    {
        SilentServer silent;
        QVERIFY(silent.listen());
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("Tarnel.conf")));
        defaults.setValue(MicrophoneManager::kSelectedMicrophoneKey, QStringLiteral("comeback"));
        std::unique_ptr<AudioDevices> devices;
        std::unique_ptr<MicrophoneManager> microphones;
        SpeechManager::Parts parts;
        // Made at the first press, as the application makes it.
        parts.microphones = [&]() -> MicrophoneManager & {
            if (!microphones) {
                devices = std::make_unique<AudioDevices>();
                microphones = std::make_unique<MicrophoneManager>(devices.get(), &defaults);
            }
            return *microphones;
        };
        parts.defaults = &defaults;
        parts.makeInput = [] { return AudioInput::create(2000); };
        SpeechManager manager(parts);
        QString description;
        manager.onStartFailed = [&description](const QString &text) { description = text; };

        // Due when a press that waited for the list's first answer, a
        // second at most, would have returned.
        bool waitedOut = false;
        QTimer::singleShot(1000, Qt::PreciseTimer, &manager, [&waitedOut] { waitedOut = true; });
        manager.startRecording(300);
        QCoreApplication::processEvents();
        QVERIFY2(!waitedOut, "the press waited for the device list");
        QVERIFY(description.isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return !description.isEmpty(); }, 10000));
        QCOMPARE(description, SpeechError::audioEngineError(AudioInput::silentServerError()).description());
        QVERIFY(QDir(Paths::recordingsDir()).entryList({QStringLiteral("tarnel_*.wav")}, QDir::Files).isEmpty());
        QVERIFY(manager.stopRecording().isEmpty());
    }

    // A quit while the input still waits on a silent server ends the wait at
    // once, however long its bound: nothing is said, and the recording's
    // file stays for its owner's stop, as any recording's at a quit.
    void quitWhileTheInputWaits()
    {
        SilentServer silent;
        QVERIFY(silent.listen());
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("Tarnel.conf")));
        // A list that never gives up on the server: the start goes to the input.
        AudioDevices devices(nullptr, 100, 3600 * 1000);
        MicrophoneManager microphones(&devices, &defaults);
        SpeechManager::Parts parts;
        parts.microphones = [&microphones]() -> MicrophoneManager & { return microphones; };
        parts.defaults = &defaults;
        // An open bound far beyond the quit's check below, and short of the
        // suite's time-out: a quit that waited it out fails the check.
        parts.makeInput = [] { return AudioInput::create(30 * 1000); };
        auto manager = std::make_unique<SpeechManager>(parts);
        int told = 0;
        manager->onStartFailed = [&told](const QString &) { ++told; };
        const QDir temp(Paths::recordingsDir());
        const QStringList pattern{QStringLiteral("tarnel_*.wav")};
        const QStringList before = temp.entryList(pattern, QDir::Files);

        manager->startRecording(300);
        QStringList made = temp.entryList(pattern, QDir::Files);
        for (const QString &file : before)
            made.removeOne(file);
        QCOMPARE(made.size(), 1);
        // The list's connection and the input's.
        QVERIFY(QTest::qWaitFor([&] { return silent.connections() >= 2; }, 10000));
        QElapsedTimer quit;
        quit.start();
        manager.reset();
        const qint64 took = quit.elapsed();
        QVERIFY2(took < 5000, qPrintable(QStringLiteral("the quit took %1 ms").arg(took)));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(told, 0);
        // The start's file, and nothing else new.
        QVERIFY(QFileInfo::exists(temp.filePath(made.first())));
        QCOMPARE(temp.entryList(pattern, QDir::Files).size(), before.size() + 1);
        QVERIFY(QFile::remove(temp.filePath(made.first())));
    }

    void devicesAppearWhenTheServerStarts()
    {
        AudioDevices devices(nullptr, 100);
        QVERIFY(devices.inputs().isEmpty());
        PrivateServer server;
        QVERIFY(server.start());
        QTRY_VERIFY_WITH_TIMEOUT(hasInput(devices, QStringLiteral("comeback")), 20000);

        // A restart empties the list for a while, then brings it back.
        QSignalSpy changed(&devices, &AudioDevices::inputsChanged);
        server.stop();
        QTRY_VERIFY(devices.inputs().isEmpty());
        QVERIFY(changed.count() >= 1);
        QVERIFY(server.start());
        QTRY_VERIFY_WITH_TIMEOUT(hasInput(devices, QStringLiteral("comeback")), 20000);
    }
};

std::unique_ptr<QObject> makeWithoutAudioServerTest()
{
    return std::make_unique<TstWithoutAudioServer>();
}

#include "tst_withoutaudioserver.moc"
