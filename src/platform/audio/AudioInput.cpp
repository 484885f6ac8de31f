#include "platform/audio/AudioInput.h"

#include "platform/audio/PulseWait.h"

#include <QByteArray>

#include <pulse/pulseaudio.h>

#include <chrono>
#include <utility>

namespace {

constexpr qsizetype kBytesPerFrame = AudioInput::kChannelCount * qsizetype(sizeof(qint16));
constexpr qsizetype kBytesPerBuffer = AudioInput::kFramesPerBuffer * kBytesPerFrame;
// The server hands over what it captured in pieces of about 21 ms, cut here
// into whole buffers. What it holds when capture stops is lost, so the pieces
// are kept well below a buffer: the end of the last word stays in the file.
constexpr uint32_t kBytesPerFragment = uint32_t(kBytesPerBuffer / 4 / kBytesPerFrame * kBytesPerFrame);

QString serverError(pa_context *context)
{
    return QString::fromUtf8(pa_strerror(pa_context_errno(context)));
}

// Records from the audio server with our own connection to it, on the input
// named by the server's own source name: the same names the device list
// shows, including inputs plugged in after launch. Everything runs on
// libpulse's thread, the capture thread; the handler is called there, and once
// more from stop() for the rest, always with the loop locked, so its calls
// never overlap.
class PulseAudioInput : public AudioInput
{
public:
    explicit PulseAudioInput(int openTimeoutMs)
        : m_openTimeout(openTimeoutMs)
    {
    }
    ~PulseAudioInput() override { stop(); }

    bool start(const QString &deviceId, BufferHandler handler, QString *error) override
    {
        stop();
        m_handler = std::move(handler);
        const QString reason = open(deviceId);
        if (reason.isEmpty())
            return true;
        stop();
        *error = reason;
        return false;
    }

    void stop() override
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        if (m_stream) {
            if (pa_stream_get_state(m_stream) == PA_STREAM_READY) {
                readAvailable();
                if (m_pending.size() > m_offset) {
                    m_handler(reinterpret_cast<const qint16 *>(m_pending.constData() + m_offset),
                              (m_pending.size() - m_offset) / kBytesPerFrame);
                }
            }
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        m_pending.clear();
        m_offset = 0;
        m_handler = nullptr;
    }

private:
    // Empty when capture runs; otherwise why it does not.
    QString open(const QString &deviceId)
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return QStringLiteral("the audio server cannot be reached");
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Tarnel");
        if (!m_context || pa_threaded_mainloop_start(m_loop) < 0)
            return QStringLiteral("the audio server cannot be reached");

        pa_threaded_mainloop_lock(m_loop);
        const QString reason = connectStream(deviceId);
        pa_threaded_mainloop_unlock(m_loop);
        return reason;
    }

    // With the loop locked. Reaching the server and opening the input share
    // one bound.
    QString connectStream(const QString &deviceId)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + m_openTimeout;
        const auto remaining = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        };
        const QString timedOut = QString::fromUtf8(pa_strerror(PA_ERR_TIMEOUT));

        pa_context_set_state_callback(m_context, &PulseAudioInput::onStateChange, m_loop);
        // Never start a server of our own: with none running there is no input.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return QStringLiteral("the audio server cannot be reached (%1)").arg(serverError(m_context));
        const bool answered = waitOnPulseLoop(m_loop, m_context, remaining(), [this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (!answered)
            return AudioInput::silentServerError();
        if (pa_context_get_state(m_context) != PA_CONTEXT_READY)
            return QStringLiteral("the audio server cannot be reached (%1)").arg(serverError(m_context));

        const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(AudioInput::kSampleRate), uint8_t(AudioInput::kChannelCount)};
        m_stream = pa_stream_new(m_context, "Dictation", &spec, nullptr);
        if (!m_stream)
            return QStringLiteral("the recording cannot be set up (%1)").arg(serverError(m_context));
        pa_stream_set_state_callback(m_stream, &PulseAudioInput::onStreamStateChange, m_loop);
        pa_stream_set_read_callback(m_stream, &PulseAudioInput::onReadable, this);

        pa_buffer_attr attributes;
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(-1);
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = kBytesPerFragment;
        // A chosen input is recorded or nothing is: the server must neither
        // open another one in its place nor move the recording elsewhere when
        // the input goes away. Without a choice, the server's default input
        // is recorded, wherever the user moves it.
        const QByteArray device = deviceId.toUtf8();
        pa_stream_flags_t flags = PA_STREAM_ADJUST_LATENCY;
        if (!device.isEmpty())
            flags = pa_stream_flags_t(flags | PA_STREAM_DONT_MOVE);
        const QString what = device.isEmpty() ? QStringLiteral("the default input")
                                              : QStringLiteral("the input \"%1\"").arg(deviceId);
        if (pa_stream_connect_record(m_stream, device.isEmpty() ? nullptr : device.constData(), &attributes, flags)
            < 0)
            return QStringLiteral("%1 cannot be opened (%2)").arg(what, serverError(m_context));
        const bool opened = waitOnPulseLoop(m_loop, m_context, remaining(), [this] {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!opened)
            return QStringLiteral("%1 cannot be opened (%2)").arg(what, timedOut);
        if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return QStringLiteral("%1 cannot be opened (%2)").arg(what, serverError(m_context));
        return {};
    }

    static void onStateChange(pa_context *, void *loop)
    {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0);
    }

    static void onStreamStateChange(pa_stream *, void *loop)
    {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0);
    }

    static void onReadable(pa_stream *, size_t, void *self)
    {
        static_cast<PulseAudioInput *>(self)->readAvailable();
    }

    // With the loop locked: takes what the server sent and hands on every
    // whole buffer.
    void readAvailable()
    {
        while (pa_stream_readable_size(m_stream) > 0) {
            const void *data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
                break;
            if (data)
                m_pending.append(static_cast<const char *>(data), qsizetype(bytes));
            else
                m_pending.append(qsizetype(bytes), '\0'); // a gap in the capture: silence
            pa_stream_drop(m_stream);
        }
        while (m_pending.size() - m_offset >= kBytesPerBuffer) {
            m_handler(reinterpret_cast<const qint16 *>(m_pending.constData() + m_offset), AudioInput::kFramesPerBuffer);
            m_offset += kBytesPerBuffer;
        }
        // Dropping the front of the array moves no bytes.
        m_pending.remove(0, m_offset);
        m_offset = 0;
    }

    std::chrono::milliseconds m_openTimeout;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    BufferHandler m_handler;
    QByteArray m_pending; // received, not yet handed on from m_offset; guarded by the loop's lock
    qsizetype m_offset = 0;
};

} // namespace

QString AudioInput::silentServerError()
{
    return QStringLiteral("the audio server cannot be reached (%1)").arg(QString::fromUtf8(pa_strerror(PA_ERR_TIMEOUT)));
}

std::unique_ptr<AudioInput> AudioInput::create(int openTimeoutMs)
{
    return std::make_unique<PulseAudioInput>(openTimeoutMs);
}
