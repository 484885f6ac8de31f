#include "platform/audio/AudioInput.h"

#include <QByteArray>

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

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
// libpulse's thread, the capture thread: reaching the server, opening the
// input under one bound, and the capture itself, so the caller never waits
// on a server that is slow or silent. The handlers are called there, and the
// buffer handler once more from stop() for the rest, always with the loop
// locked, so their calls never overlap.
class PulseAudioInput : public AudioInput
{
public:
    explicit PulseAudioInput(int openTimeoutMs)
        : m_openTimeout(openTimeoutMs)
    {
    }
    ~PulseAudioInput() override { stop(); }

    bool start(const QString &deviceId, MissingInput ifMissing, BufferHandler handler, OpenHandler opened,
               QString *error) override
    {
        stop();
        m_deviceId = deviceId;
        m_ifMissing = ifMissing;
        m_listed = false;
        m_handler = std::move(handler);
        m_opened = std::move(opened);
        m_settled = false;
        const QString reason = beginOpen();
        if (reason.isEmpty())
            return true;
        stop();
        *error = reason;
        return false;
    }

    void stop() override
    {
        if (m_loop) {
            pa_threaded_mainloop_lock(m_loop);
            cancelDeadline();
            if (m_lookup) {
                pa_operation_cancel(m_lookup);
                pa_operation_unref(m_lookup);
                m_lookup = nullptr;
            }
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
        }
        m_pending.clear();
        m_offset = 0;
        m_handler = nullptr;
        m_opened = nullptr;
    }

private:
    // Starts reaching the server; the rest of the open follows on the loop.
    // Empty when it is under way; otherwise why it cannot be tried.
    QString beginOpen()
    {
        const QString unreachable = QStringLiteral("the audio server cannot be reached");
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return unreachable;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Tarnel");
        if (!m_context || pa_threaded_mainloop_start(m_loop) < 0)
            return unreachable;

        pa_threaded_mainloop_lock(m_loop);
        QString reason;
        pa_context_set_state_callback(m_context, &PulseAudioInput::onContextState, this);
        // Never start a server of our own: with none running there is no input.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            reason = QStringLiteral("%1 (%2)").arg(unreachable, serverError(m_context));
        } else {
            // Reaching the server and opening the input share one bound, on
            // the monotonic clock: a change of the wall clock moves no deadline.
            m_deadline = pa_context_rttime_new(m_context,
                                               pa_rtclock_now() + pa_usec_t(m_openTimeout.count()) * PA_USEC_PER_MSEC,
                                               &PulseAudioInput::onDeadline, this);
            // Without a timer there is no bound: give up rather than wait unbounded.
            if (!m_deadline)
                reason = unreachable;
        }
        pa_threaded_mainloop_unlock(m_loop);
        return reason;
    }

    QString inputName() const
    {
        return m_deviceId.isEmpty() ? QStringLiteral("the default input")
                                    : QStringLiteral("the input \"%1\"").arg(m_deviceId);
    }

    // With the loop locked, once the server answered: an input that may give
    // way to the default one is first looked for among the server's inputs.
    void openInput()
    {
        if (m_deviceId.isEmpty() || m_ifMissing == MissingInput::Fails) {
            openStream();
            return;
        }
        m_lookup = pa_context_get_source_info_by_name(m_context, m_deviceId.toUtf8().constData(),
                                                      &PulseAudioInput::onSourceInfo, this);
        // Without an answer to go by, the input is opened as named.
        if (!m_lookup)
            openStream();
    }

    static void onSourceInfo(pa_context *context, const pa_source_info *info, int last, void *self)
    {
        auto *input = static_cast<PulseAudioInput *>(self);
        if (last == 0) {
            // The monitor of an output is no input, as in the device list.
            input->m_listed = info && info->monitor_of_sink == PA_INVALID_INDEX;
            return;
        }
        pa_operation_unref(std::exchange(input->m_lookup, nullptr));
        // The bound may have ended the open meanwhile; a server that went
        // away says so through the connection's own state.
        if (input->m_settled || pa_context_get_state(context) != PA_CONTEXT_READY)
            return;
        if (!input->m_listed)
            input->m_deviceId.clear();
        input->openStream();
    }

    // With the loop locked, once the input to open is known.
    void openStream()
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(AudioInput::kSampleRate), uint8_t(AudioInput::kChannelCount)};
        m_stream = pa_stream_new(m_context, "Dictation", &spec, nullptr);
        if (!m_stream) {
            finishOpen(QStringLiteral("the recording cannot be set up (%1)").arg(serverError(m_context)));
            return;
        }
        pa_stream_set_state_callback(m_stream, &PulseAudioInput::onStreamStateChange, this);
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
        const QByteArray device = m_deviceId.toUtf8();
        pa_stream_flags_t flags = PA_STREAM_ADJUST_LATENCY;
        if (!device.isEmpty())
            flags = pa_stream_flags_t(flags | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(m_stream, device.isEmpty() ? nullptr : device.constData(), &attributes, flags)
            < 0)
            finishOpen(QStringLiteral("%1 cannot be opened (%2)").arg(inputName(), serverError(m_context)));
    }

    // With the loop locked: says the open's outcome, once.
    void finishOpen(const QString &error)
    {
        if (std::exchange(m_settled, true))
            return;
        cancelDeadline();
        if (m_opened)
            m_opened(error);
    }

    void cancelDeadline()
    {
        if (m_deadline) {
            pa_threaded_mainloop_get_api(m_loop)->time_free(m_deadline);
            m_deadline = nullptr;
        }
    }

    static void onContextState(pa_context *context, void *self)
    {
        auto *input = static_cast<PulseAudioInput *>(self);
        // No bound yet: a failure inside pa_context_connect() is start()'s
        // own result. No bound any more: the open's outcome was said.
        if (!input->m_deadline)
            return;
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY)
            input->openInput();
        else if (!PA_CONTEXT_IS_GOOD(state))
            input->finishOpen(QStringLiteral("the audio server cannot be reached (%1)").arg(serverError(context)));
    }

    static void onStreamStateChange(pa_stream *stream, void *self)
    {
        auto *input = static_cast<PulseAudioInput *>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            input->finishOpen({});
        else if (!PA_STREAM_IS_GOOD(state))
            input->finishOpen(
                QStringLiteral("%1 cannot be opened (%2)").arg(input->inputName(), serverError(input->m_context)));
    }

    static void onDeadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
    {
        auto *input = static_cast<PulseAudioInput *>(self);
        // A server that took the connection and never answered is silent;
        // one that answered but did not open the input in time is not.
        if (pa_context_get_state(input->m_context) != PA_CONTEXT_READY)
            input->finishOpen(AudioInput::silentServerError());
        else
            input->finishOpen(QStringLiteral("%1 cannot be opened (%2)")
                                  .arg(input->inputName(), QString::fromUtf8(pa_strerror(PA_ERR_TIMEOUT))));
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
    QString m_deviceId;
    MissingInput m_ifMissing = MissingInput::Fails;
    bool m_listed = false; // the server lists m_deviceId as an input; guarded by the loop's lock
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    pa_time_event *m_deadline = nullptr; // the open's bound, while it runs
    pa_operation *m_lookup = nullptr;    // the search for the input among the server's, while it runs
    BufferHandler m_handler;
    OpenHandler m_opened;
    bool m_settled = false; // the open's outcome was said; guarded by the loop's lock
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
