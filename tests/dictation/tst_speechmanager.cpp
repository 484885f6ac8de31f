/*
 * Drives SpeechManager by hand through a Rig that swaps its audio input, clock, settings and media
 * keys for ones the test controls. Capture buffers are pushed into the fake input's handler from a
 * separate std::thread, and QTRY waits let the event loop deliver the manager's callbacks, which
 * the cases check arrive on the main thread. Pausing and resuming of media is seen through the
 * commands a FakeMprisPlayer on the session bus receives. Files are seen in the recordings folder,
 * and the cases remove the files their recordings made.
 */
#include "platform/audio/AudioDevices.h"
#include "core/TextLanguage.h"
#include "platform/audio/AudioInput.h"
#include "FakeAudioInput.h"
#include "FakeMprisPlayer.h"
#include "FullDiskWavWriter.h"
#include "platform/desktop/MediaKeys.h"
#include "dictation/MicrophoneManager.h"
#include "core/Paths.h"
#include "dictation/SpeechError.h"
#include "dictation/SpeechManager.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"
#include "WavFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <thread>

namespace {

// A SpeechManager over a fake input and a clock the test moves. Its duration
// timer is set so long that it never fires: the test sends the ticks itself.
struct Rig
{
    // The initializers depend on declaration order: dir is built before defaults, which reads a
    // path inside it, and devices and defaults are built before microphones, which takes their
    // addresses.
    Rig()
        : defaults(dir.filePath(QStringLiteral("Tarnel.conf")))
        , microphones(&devices, &defaults)
    {
        // The shared Control is captured by value, so each FakeAudioInput the manager makes is
        // driven through the same rig.input the test reads and calls.
        parts.makeInput = [control = input] { return std::make_unique<FakeAudioInput>(control); };
        // The lambda captures this, so a copy of the Rig would still hand out the original's
        // MicrophoneManager; every case builds the manager after the Rig so the Rig outlives it.
        parts.microphones = [this]() -> MicrophoneManager & { return microphones; };
        parts.mediaKeys = &keys;
        parts.defaults = &defaults;
        // Read at each call, so assigning rig.now is what moves the manager's time, both for ticks
        // and for the stop.
        parts.clock = [this] { return now; };
        parts.durationTickMs = 3600 * 1000;
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    AudioDevices devices;
    MicrophoneManager microphones;
    MediaKeys keys;
    // One Control for the Rig and every input made: its running, deviceId, failure, opensLater and
    // handler are how the test sees and feeds capture.
    std::shared_ptr<FakeAudioInput::Control> input = std::make_shared<FakeAudioInput::Control>();
    double now = 1000.0;
    SpeechManager::Parts parts;
};

void tick(SpeechManager &manager)
{
    // The slot is reached by name through the meta-object, so it only works while SpeechManager
    // keeps a slot called onDurationTick.
    QVERIFY(QMetaObject::invokeMethod(&manager, "onDurationTick"));
}

// The recordings of either road in the recordings folder.
QStringList recordingsLeft()
{
    return QDir(Paths::recordingsDir()).entryList({QStringLiteral("*.wav")}, QDir::Files);
}

QString nextPlayerSuffix()
{
    // The count lives for the whole process, so the suffixes run speech1, speech2, ... and each
    // FakeMprisPlayer claims a bus name no earlier case used.
    static int count = 0;
    return QStringLiteral("speech%1").arg(++count);
}

} // namespace

class TstSpeechManager : public QObject
{
    Q_OBJECT

private slots:
    // Made at launch, a manager reaches the session bus's players only at its
    // first recording that pauses them.
    void mediaKeysAtTheFirstRecording()
    {
        Rig rig;
        rig.defaults.setValue(QStringLiteral("pause_media_on_record"), true);
        // With no MediaKeys given, the manager must make its own, as a child the findChild calls
        // below can see.
        rig.parts.mediaKeys = nullptr;
        SpeechManager manager(rig.parts);
        QVERIFY(!manager.findChild<MediaKeys *>());
        manager.startRecording(0);
        QVERIFY(manager.findChild<MediaKeys *>());
        QFile::remove(manager.stopRecording().toLocalFile());
    }

    void durationMovesOnlyWithTicksAndStop_data()
    {
        QTest::addColumn<QList<double>>("ticks"); // seconds after the start
        QTest::addColumn<double>("readAt");
        QTest::addColumn<double>("read");
        QTest::addColumn<double>("stopAt");
        // No tick at all: the read at 0.4 s still gives 0, and only the stop takes the clock's
        // 0.4.
        QTest::newRow("before the first tick") << QList<double>{} << 0.4 << 0.0 << 0.4;
        // Ticks at 0.5 and 1.0 make the read at 1.2 give 1.0, the last tick's value rather than
        // the clock; the stop at 1.3 reads the clock and gives 1.3.
        QTest::newRow("between ticks") << QList<double>{0.5, 1.0} << 1.2 << 1.0 << 1.3;
    }

    void durationMovesOnlyWithTicksAndStop()
    {
        QFETCH(QList<double>, ticks);
        QFETCH(double, readAt);
        QFETCH(double, read);
        QFETCH(double, stopAt);
        Rig rig;
        SpeechManager manager(rig.parts);
        const double start = rig.now;
        manager.startRecording(300);
        // The clock stands at 1000, yet the duration counts from the start, so it reads 0 here.
        QCOMPARE(manager.recordingDuration(), 0.0);
        for (double at : ticks) {
            rig.now = start + at;
            tick(manager);
        }
        rig.now = start + readAt;
        QCOMPARE(manager.recordingDuration(), read);
        rig.now = start + stopAt;
        manager.stopRecording();
        QCOMPARE(manager.recordingDuration(), stopAt);

        // The stop's value stays until the next start, which begins at 0.
        rig.now += 10;
        QCOMPARE(manager.recordingDuration(), stopAt);
        manager.startRecording(300);
        QCOMPARE(manager.recordingDuration(), 0.0);
        manager.stopRecording();
    }

    void maxDurationIsReportedOnce_data()
    {
        QTest::addColumn<double>("maxDuration");
        QTest::addColumn<QList<double>>("ticks");
        QTest::addColumn<int>("calls");
        QTest::addColumn<double>("duration"); // after the ticks
        // The tick at 300.0 is the first at or past the limit, so it is reported and the duration
        // stays at 300.0 even after the ticks at 300.5 and 301.0.
        QTest::newRow("at the first tick past 300 s") << 300.0 << QList<double>{299.5, 300.0, 300.5, 301.0} << 1 << 300.0;
        // With a 1.2 s limit, the ticks at 0.5 and 1.0 fall short and the one at 1.5 is the first
        // past it, so the duration freezes at 1.5 and the tick at 2.0 changes nothing.
        QTest::newRow("late tick") << 1.2 << QList<double>{0.5, 1.0, 1.5, 2.0} << 1 << 1.5;
        QTest::newRow("0 means no limit") << 0.0 << QList<double>{299.5, 300.0, 300.5} << 0 << 300.5;
        QTest::newRow("negative means no limit") << -1.0 << QList<double>{0.5, 1.0} << 0 << 1.0;
    }

    void maxDurationIsReportedOnce()
    {
        QFETCH(double, maxDuration);
        QFETCH(QList<double>, ticks);
        QFETCH(int, calls);
        QFETCH(double, duration);
        Rig rig;
        SpeechManager manager(rig.parts);
        int reached = 0;
        bool onMainThread = true;
        manager.onMaxDurationReached = [&] {
            ++reached;
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        };
        const double start = rig.now;
        manager.startRecording(maxDuration);
        for (double at : ticks) {
            rig.now = start + at;
            tick(manager);
        }
        // The call comes on a later turn of the event loop, never inside the tick.
        QCOMPARE(reached, 0);
        QTRY_COMPARE(reached, calls);
        // A further turn of the loop must bring no second report.
        QCoreApplication::processEvents();
        QCOMPARE(reached, calls);
        QVERIFY(onMainThread);
        QCOMPARE(manager.recordingDuration(), duration);
        // Capture goes on after the maximum until the owner stops.
        QVERIFY(rig.input->running);
        manager.stopRecording();
    }

    void levelsAndSamplesReachTheFile()
    {
        Rig rig;
        // The chosen device must reach the input the manager makes, as the deviceId check after
        // the start shows.
        rig.microphones.selectDevice(QStringLiteral("usb-headset"));
        SpeechManager manager(rig.parts);
        QList<float> levels;
        bool onMainThread = true;
        manager.onLevelUpdate = [&](float level) {
            levels << level;
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        };

        manager.startRecording(300);
        QCOMPARE(rig.input->deviceId, QStringLiteral("usb-headset"));
        // A full buffer at -32768 is expected to give the level 1.0 and a silent one 0.0; the
        // 100-frame tail, shorter than a buffer, gives no level of its own, yet its samples still
        // go into the file.
        const QVector<qint16> loud(AudioInput::kFramesPerBuffer, -32768);
        const QVector<qint16> silent(AudioInput::kFramesPerBuffer, 0);
        const QVector<qint16> tail(100, 1234);
        // The handler is called off the main thread as a capture thread would call it; levels must
        // still come back on the main thread.
        std::thread capture([&] {
            rig.input->handler(loud.constData(), loud.size());
            rig.input->handler(silent.constData(), silent.size());
            rig.input->handler(tail.constData(), tail.size());
        });
        capture.join();
        QTRY_COMPARE(levels, (QList<float>{1.0f, 0.0f}));
        QVERIFY(onMainThread);

        const QUrl url = manager.stopRecording();
        QVERIFY(url.isLocalFile());
        const QFileInfo file(url.toLocalFile());
        QCOMPARE(file.absolutePath(), QFileInfo(Paths::recordingsDir()).absoluteFilePath());
        // The file name is tarnel_ followed by a UUID in upper-case hex.
        QVERIFY2(QRegularExpression(QStringLiteral("^tarnel_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.wav$"))
                     .match(file.fileName())
                     .hasMatch(),
                 qPrintable(file.fileName()));
        const WavFile wav = WavFile::read(file.absoluteFilePath());
        QCOMPARE(wav.channels, quint16(1));
        QCOMPARE(wav.sampleRate, 16000u);
        QCOMPARE(wav.bitsPerSample, quint16(16));
        QCOMPARE(wav.samples, loud + silent + tail);
        // Two bytes per mono 16-bit sample.
        QCOMPARE(wav.dataSize, quint32(wav.samples.size() * 2));
        QVERIFY(QFile::remove(file.absoluteFilePath()));
        // The first stop ended the recording, so a second finds none and returns an empty URL.
        QVERIFY(manager.stopRecording().isEmpty());
    }

    // A disk that fills up ends the recording with an error, once, and the
    // file keeps what was written before, with nothing after it: a buffer
    // that fits again later would leave a hole in the speech.
    void fullDiskEndsTheRecording_data()
    {
        // Rows: with room for two buffers, buffers 0 and 1 (samples 100 and 101) are written,
        // buffer 2 fails and is reported once, and buffers 3 and 4 must stay out although room is
        // back; with no room, the first buffer fails and the file holds no samples; with room for
        // all three, i never reaches 3 and nothing fails.
        QTest::addColumn<int>("buffersThatFit");
        QTest::addColumn<int>("buffersSpoken");
        QTest::addColumn<int>("failures");
        QTest::newRow("room for all") << 3 << 3 << 0;
        QTest::newRow("full after two buffers") << 2 << 5 << 1;
        QTest::newRow("full from the start") << 0 << 2 << 1;
    }

    void fullDiskEndsTheRecording()
    {
        QFETCH(int, buffersThatFit);
        QFETCH(int, buffersSpoken);
        QFETCH(int, failures);
        // The expected error text below is in English, so the app language is pinned for this case
        // and cleared at its end.
        TextLanguage::setAppLanguage(QStringLiteral("en"));
        Rig rig;
        const qint64 bufferBytes = AudioInput::kFramesPerBuffer * qint64(sizeof(qint16));
        // Shared between the capture thread, which changes it, and the writer the manager makes,
        // so that the writer sees the change.
        auto room = std::make_shared<qint64>(buffersThatFit * bufferBytes);
        rig.parts.makeWriter = [room] { return std::make_unique<FullDiskWavWriter>(room); };
        SpeechManager manager(rig.parts);
        QStringList reported;
        manager.onRecordingFailed = [&](const QString &description) {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            reported << description;
        };

        manager.startRecording(300);
        QVector<qint16> buffer(AudioInput::kFramesPerBuffer);
        std::thread capture([&] {
            for (int i = 0; i < buffersSpoken; ++i) {
                buffer.fill(qint16(100 + i));
                rig.input->handler(buffer.constData(), buffer.size());
                // Room comes back at once: nothing may go in after the gap.
                if (i == buffersThatFit)
                    *room = -1;
            }
        });
        capture.join();
        // Only wait when a failure is due; the later turn of the loop then shows no second report
        // comes.
        if (failures)
            QTRY_COMPARE(reported.size(), failures);
        QCoreApplication::processEvents();
        QCOMPARE(reported.size(), failures);
        if (failures)
            QCOMPARE(reported.first(), QStringLiteral("Audio error: Cannot write audio file: No space left on device"));

        const QUrl url = manager.stopRecording();
        QVERIFY(url.isLocalFile());
        const WavFile wav = WavFile::read(url.toLocalFile());
        QVector<qint16> written;
        // The file should hold min(fit, spoken) buffers, each filled with 100 + its index.
        for (int i = 0; i < std::min(buffersThatFit, buffersSpoken); ++i)
            written += QVector<qint16>(AudioInput::kFramesPerBuffer, qint16(100 + i));
        QCOMPARE(wav.samples, written);
        QCOMPARE(wav.dataSize, quint32(written.size() * 2));
        QVERIFY(QFile::remove(url.toLocalFile()));
        TextLanguage::setAppLanguage(std::nullopt);
    }

    void failedStartLeavesNothing_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("description");
        QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("Audio error: the input is busy");
        // Only the prefix is translated; the input's own reason is passed through as it came.
        QTest::newRow("French") << QStringLiteral("fr") << QStringLiteral("Erreur audio : the input is busy");
    }

    void failedStartLeavesNothing()
    {
        QFETCH(QString, language);
        QFETCH(QString, description);
        TextLanguage::setAppLanguage(language);
        Rig rig;
        rig.defaults.setValue(QStringLiteral("pause_media_on_record"), true);
        FakeMprisPlayer player(nextPlayerSuffix(), QStringLiteral("Playing"));
        QVERIFY(player.isRegistered());
        rig.input->failure = QStringLiteral("the input is busy");
        SpeechManager manager(rig.parts);
        // Taken after the manager exists, so the check below sees only what the failed start left.
        const QStringList before = recordingsLeft();

        bool thrown = false;
        try {
            manager.startRecording(300);
        } catch (const SpeechError &error) {
            thrown = true;
            QCOMPARE(error.kind(), SpeechError::Kind::AudioEngineError);
            QCOMPARE(error.description(), description);
            // Kind, description and what() must all carry the same localized text.
            QCOMPARE(QString::fromUtf8(error.what()), description);
        }
        TextLanguage::setAppLanguage(std::nullopt);
        QVERIFY(thrown);
        QVERIFY(!rig.input->running);
        QCOMPARE(recordingsLeft(), before);
        // The player paused for the failed recording plays again.
        QTRY_COMPARE(player.commands(), (QStringList{QStringLiteral("Pause"), QStringLiteral("Play")}));
        QVERIFY(manager.stopRecording().isEmpty());
    }

    // An input that fails to open after the start returned ends the
    // recording as a failed start does, once the failure has crossed to the
    // main thread; a stop that came first finds no recording, and the
    // failure then changes nothing.
    void inputFailingAfterTheStart_data()
    {
        QTest::addColumn<bool>("stopFirst");
        QTest::newRow("failure said") << false;
        QTest::newRow("stop before the failure arrives") << true;
    }

    void inputFailingAfterTheStart()
    {
        QFETCH(bool, stopFirst);
        Rig rig;
        rig.defaults.setValue(QStringLiteral("pause_media_on_record"), true);
        FakeMprisPlayer player(nextPlayerSuffix(), QStringLiteral("Playing"));
        QVERIFY(player.isRegistered());
        // The fake input's open stays pending until the test calls finishOpen, so the start
        // returns before the outcome is known.
        rig.input->opensLater = true;
        SpeechManager manager(rig.parts);
        QStringList told;
        manager.onStartFailed = [&](const QString &description) { told << description; };
        const QStringList before = recordingsLeft();

        manager.startRecording(300);
        // The recording's file exists as soon as the start returns, before the input has opened.
        QCOMPARE(recordingsLeft().size(), before.size() + 1);
        QTRY_COMPARE(player.commands(), QStringList{QStringLiteral("Pause")});
        // A stop now is told that the server has not answered...
        QVERIFY(manager.isInputOpening());
        QCOMPARE(manager.openFailure(), SpeechError::audioEngineError(AudioInput::silentServerError()).description());
        // Called from the test thread; the failure is posted, so onStartFailed has not run yet.
        rig.input->finishOpen(QStringLiteral("the input is busy"));
        QVERIFY(told.isEmpty()); // not before it reaches the main thread
        // ...and, once the server refused, its reason, even before the
        // failure reaches the main thread.
        QVERIFY(manager.isInputOpening());
        QCOMPARE(manager.openFailure(), QStringLiteral("Audio error: the input is busy"));
        if (stopFirst)
            QVERIFY(manager.stopRecording().isEmpty());
        // Delivers the posted failure, which then ends the recording or, after the stop, finds
        // nothing to end.
        QCoreApplication::sendPostedEvents();

        QCOMPARE(told, stopFirst ? QStringList() : QStringList{QStringLiteral("Audio error: the input is busy")});
        QVERIFY(!rig.input->running);
        QCOMPARE(recordingsLeft(), before);
        QVERIFY(manager.stopRecording().isEmpty());
        QTRY_COMPARE(player.commands(), (QStringList{QStringLiteral("Pause"), QStringLiteral("Play")}));
    }

    // Players paused for a recording play again when the manager goes with
    // the app, whether it was recording or its stop's resume was still to
    // come: no timer runs after the quit.
    void quitPlaysPausedMedia_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("quit while recording") << false;
        QTest::newRow("quit before the resume's delay ends") << true;
    }

    void quitPlaysPausedMedia()
    {
        QFETCH(bool, stopped);
        Rig rig;
        rig.defaults.setValue(QStringLiteral("pause_media_on_record"), true);
        // An hour's delay keeps the stop's resume pending, so the Play below can only come from
        // the manager being destroyed.
        rig.parts.mediaResumeDelayMs = 3600 * 1000;
        FakeMprisPlayer player(nextPlayerSuffix(), QStringLiteral("Playing"));
        QVERIFY(player.isRegistered());
        auto manager = std::make_unique<SpeechManager>(rig.parts);
        const QStringList before = recordingsLeft();

        manager->startRecording(300);
        QTRY_COMPARE(player.commands(), QStringList{QStringLiteral("Pause")});
        if (stopped)
            QVERIFY(!manager->stopRecording().isEmpty());
        // Destroying the manager stands for the app quitting.
        manager.reset();

        QTRY_COMPARE(player.commands(), (QStringList{QStringLiteral("Pause"), QStringLiteral("Play")}));
        // The quit leaves the recording's file in place, so the case removes every file that was
        // not there before the start.
        for (const QString &file : recordingsLeft()) {
            if (!before.contains(file))
                QVERIFY(QFile::remove(QDir(Paths::recordingsDir()).filePath(file)));
        }
    }

    void mediaPausedOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::newRow("pause_media_on_record on") << true;
        QTest::newRow("pause_media_on_record off") << false;
    }

    void mediaPausedOnlyWhenAsked()
    {
        QFETCH(bool, setting);
        Rig rig;
        if (setting)
            rig.defaults.setValue(QStringLiteral("pause_media_on_record"), true);
        FakeMprisPlayer player(nextPlayerSuffix(), QStringLiteral("Playing"));
        QVERIFY(player.isRegistered());
        SpeechManager manager(rig.parts);

        manager.startRecording(300);
        if (!setting) {
            // Nothing was even asked of the players.
            QVERIFY(rig.keys.findChildren<PausedMedia *>().isEmpty());
            QVERIFY(QFile::remove(manager.stopRecording().toLocalFile()));
            QVERIFY(player.commands().isEmpty());
            return;
        }
        QTRY_COMPARE(player.commands(), QStringList{QStringLiteral("Pause")});
        QVERIFY(QFile::remove(manager.stopRecording().toLocalFile()));
        QTRY_COMPARE(player.commands(), (QStringList{QStringLiteral("Pause"), QStringLiteral("Play")}));
    }

    void microphoneAccessIsAnsweredLater()
    {
        std::optional<bool> granted;
        // No rig is needed for the access request; the answer must come later, on the main thread,
        // and here it is expected to grant access.
        SpeechManager::requestMicrophoneAccess([&](bool answer) {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            granted = answer;
        });
        QVERIFY(!granted);
        QTRY_VERIFY(granted.has_value());
        QVERIFY(*granted);
    }

    void stopWithoutStart()
    {
        Rig rig;
        rig.defaults.setValue(QStringLiteral("pause_media_on_record"), true);
        SpeechManager manager(rig.parts);
        QVERIFY(manager.stopRecording().isEmpty());
        QCOMPARE(manager.recordingDuration(), 0.0);
        // A stop with nothing recorded pauses no media.
        QVERIFY(rig.keys.findChildren<PausedMedia *>().isEmpty());
    }
};

TARNEL_TEST(TstSpeechManager)
#include "tst_speechmanager.moc"
