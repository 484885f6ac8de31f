// Times the start of a dictation from the user's side: from the moment the
// X server gets a press of the dictation shortcut (sent with XTest from a
// connection of its own, as a keyboard or xdotool would) to the first buffer of microphone
// audio that reaches the recording. The launched app does everything a
// press does (hot key, panels, the window in front, opening the capture);
// the audio is the audio server's default input. Prints, in milliseconds
// (median, fastest, slowest), the press reaching Tarnel, the hot key's work
// done, and the first buffer. The first run, which builds the panels, is
// shown apart.
//   scripts/build && build/bench/bench_hotkey_capture [runs]
// Needs an X server ($DISPLAY; openbox or none) and a PulseAudio or PipeWire
// server with an input, e.g. inside scripts/test's private desktop.

#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "platform/audio/AudioInput.h"
#include "dictation/DictationController.h"
#include "app/HotKeyController.h"
#include "platform/x11/HotKeys.h"
#include "MemorySecretStore.h"
#include "PrivateSessionBus.h"
#include "app/Roads.h"
#include "dictation/SpeechManager.h"
#include "core/ShortcutText.h"
#include "core/UserDefaults.h"
#include "platform/x11/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// When the first buffer of the current recording arrived, written on the
// capture thread; `arrived` tells the main thread.
class FirstBuffer : public QObject
{
    Q_OBJECT
public:
    void reset() { m_seen = false; }
    void mark()
    {
        if (m_seen.exchange(true))
            return;
        at = Clock::now();
        QMetaObject::invokeMethod(this, &FirstBuffer::arrived, Qt::QueuedConnection);
    }
    Clock::time_point at;

signals:
    void arrived();

private:
    std::atomic<bool> m_seen{false};
};

// The system's capture, with the first buffer of each start marked.
class MarkedInput : public AudioInput
{
public:
    explicit MarkedInput(FirstBuffer *first)
        : m_input(AudioInput::create())
        , m_first(first)
    {
    }
    bool start(const QString &deviceId, MissingInput ifMissing, BufferHandler handler, OpenHandler opened,
               QString *error) override
    {
        return m_input->start(
            deviceId, ifMissing,
            [first = m_first, handler = std::move(handler)](const qint16 *samples, qsizetype frames) {
                first->mark();
                handler(samples, frames);
            },
            std::move(opened), error);
    }
    void stop() override { m_input->stop(); }

private:
    std::unique_ptr<AudioInput> m_input;
    FirstBuffer *m_first;
};

// When a key press event first reaches Tarnel; installed after the app's
// own filters, so it sees each event before they do.
class PressArrival : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        // The first press of each run: the keys stay down until the audio
        // arrives, and key repeat sends more.
        if (!seen && eventType == "xcb_generic_event_t"
            && (static_cast<xcb_generic_event_t *>(message)->response_type & ~0x80) == XCB_KEY_PRESS) {
            at = Clock::now();
            seen = true;
        }
        return false;
    }
    Clock::time_point at;
    bool seen = false;
};

struct Run
{
    double arrival = 0, handled = 0, firstBuffer = 0;
};

void print(const char *label, QList<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("  %-34s median %7.2f ms   fastest %7.2f ms   slowest %7.2f ms\n", label,
                times.at(times.size() / 2), times.first(), times.last());
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    // Recordings go to a state folder of this run's own.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The app's notifications ("Recording too short") and media keys go to a
    // session bus of this run's own, never to the desktop it runs on.
    PrivateSessionBus sessionBus;
    if (!sessionBus.start()) {
        std::fprintf(stderr, "could not start a session bus (dbus-daemon)\n");
        return 1;
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int runs = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    if (!HotKeys::isAvailable()) {
        std::fprintf(stderr, "needs an X server in $DISPLAY\n");
        return 1;
    }

    auto secrets = std::make_shared<MemorySecretStore>();
    secrets->items.insert(QStringLiteral("openai_api_key"), QByteArrayLiteral("sk-bench"));
    AppContext appContext(secrets);
    UserDefaults &defaults = appContext.settings();
    defaults.setValue(QStringLiteral("onboarding_completed"), true);
    defaults.setValue(QStringLiteral("has_chosen_paste_mode"), true);
    // The shortcut the presses below use, stored before launch: one recorded
    // by an earlier run in these settings would leave them unheard, and a
    // window manager may hold Alt+Space (openbox opens its window menu on
    // it), which the app then cannot grab. No desktop takes this one.
    ShortcutText::store(defaults, ShortcutText::kToggleRecording,
                        {ShortcutText::kKeySpace, ShortcutText::kControl | ShortcutText::kOption | ShortcutText::kShift});

    FirstBuffer first;
    AppDelegate::Factories factories;
    // The application's own parts, with each start's first buffer marked.
    factories.speechManager = [&](QObject *parent) {
        SpeechManager::Parts parts = AppDelegate::speechManagerParts(appContext);
        parts.makeInput = [&first] { return std::make_unique<MarkedInput>(&first); };
        return new SpeechManager(parts, parent);
    };
    AppDelegate delegate(appContext, factories);
    delegate.applicationDidFinishLaunching();
    PressArrival arrival;
    app.installNativeEventFilter(&arrival);
    Clock::time_point handledAt;
    QObject::connect(delegate.hotKeys()->hotKeys(), &HotKeys::keyDown, [&] { handledAt = Clock::now(); });

    // The user's keyboard.
    Display *keyboard = XOpenDisplay(nullptr);
    int unused = 0;
    if (!keyboard || !XTestQueryExtension(keyboard, &unused, &unused, &unused, &unused)) {
        std::fprintf(stderr, "the X server offers no XTEST\n");
        return 1;
    }
    const QList<KeyCode> chord{XKeysymToKeycode(keyboard, XK_Control_L), XKeysymToKeycode(keyboard, XK_Shift_L),
                               XKeysymToKeycode(keyboard, XK_Alt_L), XKeysymToKeycode(keyboard, XK_space)};

    QList<Run> measured;
    for (int run = 0; run < runs; ++run) {
        first.reset();
        arrival.seen = false;
        QSignalSpy arrived(&first, &FirstBuffer::arrived);
        const Clock::time_point pressed = Clock::now();
        for (KeyCode key : chord)
            XTestFakeKeyEvent(keyboard, key, True, CurrentTime);
        XFlush(keyboard);
        if (!arrived.wait(10000) || delegate.roads()->dictation()->state() != DictationController::State::Recording) {
            std::fprintf(stderr, "no audio arrived after the press (run %d)\n", run + 1);
            return 1;
        }
        measured << Run{msSince(pressed, arrival.at), msSince(pressed, handledAt), msSince(pressed, first.at)};

        // Let go (modifiers first, as many do) and end the recording; too
        // short to be sent anywhere, it is dropped.
        for (KeyCode key : chord)
            XTestFakeKeyEvent(keyboard, key, False, CurrentTime);
        XSync(keyboard, False);
        delegate.roads()->dictation()->stop();
        const QDeadlineTimer settle(300);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    XCloseDisplay(keyboard);

    std::printf("dictation start, Ctrl+Alt+Shift+Space press to first captured audio (%d runs)\n", runs);
    const Run cold = measured.takeFirst();
    std::printf("  first run (builds the panels): press in Tarnel %.2f ms, handled %.2f ms, first audio %.2f ms\n",
                cold.arrival, cold.handled, cold.firstBuffer);
    QList<double> arrivals, handled, buffers;
    for (const Run &run : std::as_const(measured)) {
        arrivals << run.arrival;
        handled << run.handled;
        buffers << run.firstBuffer;
    }
    print("press reaches Tarnel", arrivals);
    print("hot key handled (capture opening)", handled);
    print("first audio buffer", buffers);
    std::printf("  (a buffer holds %.1f ms of audio)\n", 1000.0 * AudioInput::kFramesPerBuffer / AudioInput::kSampleRate);
    return 0;
}

#include "bench_hotkey_capture.moc"
