// Times the dictation road's own work, from the press that stops a recording
// to the text on the clipboard: completing the WAV file, reading it and
// building the upload, the loopback request to a transcription service that
// answers at once, the vocabulary, and the clipboard. Recordings of 5 s and
// 120 s come from a synthetic microphone. Prints one line per length
// (milliseconds: median, fastest, slowest), comparable run to run.
//   scripts/build && build/bench/bench_dictation [runs]

#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "platform/audio/AudioInput.h"
#include "platform/x11/Clipboard.h"
#include "dictation/CloudTranscription.h"
#include "FakeAudioInput.h"
#include "FakeHttpServer.h"
#include "MemorySecretStore.h"
#include "PrivateSessionBus.h"
#include "app/Roads.h"
#include "dictation/SpeechManager.h"
#include "core/UserDataStore.h"
#include "core/UserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct Microphone
{
    std::shared_ptr<FakeAudioInput::Control> input = std::make_shared<FakeAudioInput::Control>();
    double now = 1000.0;

    // `seconds` of a tone, as the audio server would deliver them.
    void speak(SpeechManager *speech, double seconds)
    {
        QVector<qint16> tone(AudioInput::kFramesPerBuffer);
        for (int i = 0; i < tone.size(); ++i)
            tone[i] = qint16(8000 * std::sin(i * 0.17));
        for (qint64 frames = 0; frames < seconds * AudioInput::kSampleRate; frames += tone.size())
            input->handler(tone.constData(), tone.size());
        now += seconds;
        QMetaObject::invokeMethod(speech, "onDurationTick");
    }
};

// Milliseconds from the stop press to the clipboard, or a negative value
// when the text did not arrive.
double timeOneDictation(AppDelegate &delegate, Microphone &microphone, double seconds)
{
    Clipboard::setText(QString());
    delegate.roads()->toggleRecording();
    microphone.speak(delegate.speechManager(), seconds);

    QSignalSpy clipboard(QGuiApplication::clipboard(), &QClipboard::dataChanged);
    QElapsedTimer timer;
    timer.start();
    delegate.roads()->toggleRecording();
    while (Clipboard::text().isEmpty()) {
        if (!clipboard.wait(30000))
            return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    // Recordings go to a state folder of this run's own.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    // Offscreen, Qt opens no X connection: the app then cannot send keys and
    // says so once ("Automatic paste unavailable"), whatever session the
    // benchmark runs in.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // That notice, like any other, goes to a session bus of this run's own,
    // never to the desktop the benchmark runs on.
    PrivateSessionBus sessionBus;
    if (!sessionBus.start()) {
        std::fprintf(stderr, "could not start a session bus (dbus-daemon)\n");
        return 1;
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    FakeHttpServer server;
    server.exportBaseUrl("TARNEL_OPENAI_URL");
    server.on(QStringLiteral("POST"), QString::fromLatin1(CloudTranscription::path),
              FakeHttpServer::Response::json(QJsonObject{{"text", "Hello world"}}));
    auto secrets = std::make_shared<MemorySecretStore>();
    secrets->items.insert(QStringLiteral("openai_api_key"), QByteArrayLiteral("sk-bench"));

    AppContext appContext(secrets);
    UserDefaults &defaults = appContext.settings();
    defaults.setValue(QStringLiteral("onboarding_completed"), true);
    defaults.setValue(QStringLiteral("fab_hidden"), true);
    // The text stops on the clipboard: no window to paste into here.
    defaults.setValue(QStringLiteral("has_chosen_paste_mode"), true);
    defaults.setValue(QStringLiteral("paste_mode_direct"), false);
    defaults.remove(QStringLiteral("post_processing_provider"));

    Microphone microphone;
    AppDelegate::Factories factories;
    // The application's own parts, with the synthetic microphone and clock.
    factories.speechManager = [&](QObject *parent) {
        SpeechManager::Parts parts = AppDelegate::speechManagerParts(appContext);
        parts.makeInput = [control = microphone.input] { return std::make_unique<FakeAudioInput>(control); };
        parts.clock = [&] { return microphone.now; };
        parts.durationTickMs = 3600 * 1000;
        return new SpeechManager(parts, parent);
    };
    AppDelegate delegate(appContext, factories);
    delegate.applicationDidFinishLaunching();

    std::printf("dictation road, stop press to clipboard (%d runs each)\n", runs);
    for (double seconds : {5.0, 120.0}) {
        QList<double> times;
        for (int run = 0; run < runs; ++run) {
            const double ms = timeOneDictation(delegate, microphone, seconds);
            if (ms < 0) {
                std::fprintf(stderr, "the text never reached the clipboard\n");
                return 1;
            }
            times << ms;
        }
        std::sort(times.begin(), times.end());
        std::printf("  %5.0f s recording: median %7.2f ms   fastest %7.2f ms   slowest %7.2f ms\n", seconds,
                    times.at(times.size() / 2), times.first(), times.last());
    }
    return 0;
}
