#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// Captures one audio input as 16-bit signed mono samples at 16 kHz, in
// buffers of a fixed length. The audio server converts from the device's own
// format, so recordings stay small whatever the hardware: a 300 s recording
// is 9.6 MB, well inside what the transcription service accepts.
class AudioInput
{
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kChannelCount = 1;
    // About 85 ms per buffer, which sets how often a level is reported.
    static constexpr int kFramesPerBuffer = 1365;
    // How long the open may take to reach the server and open the input. A
    // server that answers does so within milliseconds; one that accepts and
    // never answers is given up on after this.
    static constexpr int kOpenTimeoutMs = 3000;

    // Receives the interleaved samples of `frames` frames. Runs on the capture
    // thread, but for the rest handed over by stop(), which runs on the
    // stopping thread; calls never overlap. The samples are valid only during
    // the call.
    using BufferHandler = std::function<void(const qint16 *samples, qsizetype frames)>;
    // Receives the outcome of the open, on the capture thread: an empty text
    // once the input is open (before its first buffer), otherwise why it
    // could not open.
    using OpenHandler = std::function<void(const QString &error)>;

    // What becomes of a start on an input the server does not have.
    enum class MissingInput {
        Fails,        // the user's choice: nothing else is recorded in its place
        OpensDefault, // a choice not checked yet: the server's default input is recorded
    };

    virtual ~AudioInput() = default;

    // Starts capturing from the input whose id (the audio server's name of
    // it) is `deviceId`, or from the server's default input when the id is
    // empty. An input that is chosen is the one recorded: when it cannot be
    // opened, or goes away, nothing else is recorded in its place; only an
    // input the server does not list at all (or lists as the monitor of an
    // output) gives way to the default one, and only with `ifMissing` set so.
    // Returns at once, never waiting on the server: false with a reason in
    // `error` when capture cannot even be tried (nothing runs then and
    // `opened` is never called); otherwise the open goes on behind, and
    // `opened` is called once with its outcome, at the latest after the open
    // time-out. stop() ends an open still under way at once; `opened` is
    // never called after stop() has returned.
    virtual bool start(const QString &deviceId, MissingInput ifMissing, BufferHandler handler, OpenHandler opened,
                       QString *error) = 0;

    // Stops capturing. What was captured but not yet delivered goes to the
    // handler first, the last buffer possibly shorter than the others; once
    // this returns the handler is never called again. Safe without a start and
    // when called twice.
    virtual void stop() = 0;

    // Why capture cannot start while the server does not answer.
    static QString silentServerError();

    // The implementation on the system's audio server.
    static std::unique_ptr<AudioInput> create(int openTimeoutMs = kOpenTimeoutMs);
};
