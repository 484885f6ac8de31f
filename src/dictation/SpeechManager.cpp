#include "dictation/SpeechManager.h"

#include "platform/audio/AudioInput.h"
#include "dictation/AudioLevel.h"
#include "core/MainThread.h"
#include "platform/desktop/MediaKeys.h"
#include "dictation/MicrophoneManager.h"
#include "dictation/SpeechError.h"
#include "core/UserDefaults.h"
#include "dictation/VoiceInterruptCounter.h"
#include "dictation/WavWriter.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>
#include <chrono>

namespace {

const QString kPauseMediaKey = QStringLiteral("pause_media_on_record");

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

SpeechManager::SpeechManager(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    if (!m_parts.makeInput)
        m_parts.makeInput = [] { return AudioInput::create(); };
    Q_ASSERT(m_parts.defaults);
    if (!m_parts.clock)
        m_parts.clock = &monotonicSeconds;
    if (!m_parts.makeWriter)
        m_parts.makeWriter = [] { return std::make_unique<WavWriter>(); };

    m_durationTimer.setInterval(m_parts.durationTickMs);
    // A coarse timer may fire a little early, which would show 0.95 s where
    // the callers expect a whole step of 1.0 s.
    m_durationTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_durationTimer, &QTimer::timeout, this, &SpeechManager::onDurationTick);
}

SpeechManager::~SpeechManager()
{
    // Capture must end before the writer and this object go away.
    m_input.reset();
    // Nothing runs after the quit to play the paused players again later:
    // they play now, or they would stay paused after Tarnel is gone.
    if (PausedMedia *paused = std::exchange(m_pausedMedia, nullptr))
        paused->resume();
    for (const QPointer<PausedMedia> &paused : std::as_const(m_mediaToResume)) {
        if (paused)
            paused->resume();
    }
}

MicrophoneManager &SpeechManager::microphones()
{
    if (m_parts.microphones)
        return m_parts.microphones();
    if (!m_ownMicrophones)
        m_ownMicrophones = new MicrophoneManager(*m_parts.defaults, this);
    return *m_ownMicrophones;
}

SpeechKeeper &SpeechManager::keeper()
{
    if (!m_parts.keeper)
        m_parts.keeper = new SpeechKeeper(QString(), this);
    return *m_parts.keeper;
}

MediaKeys &SpeechManager::mediaKeys()
{
    if (!m_parts.mediaKeys)
        m_parts.mediaKeys = new MediaKeys(QDBusConnection::sessionBus(), this);
    return *m_parts.mediaKeys;
}

struct SpeechManager::InputOpening
{
    std::atomic_bool open{false};
    mutable std::mutex lock;
    QString failure; // the server's refusal, once it came
};

bool SpeechManager::isInputOpening() const
{
    return m_recordingStartTime && m_opening && !m_opening->open.load();
}

QString SpeechManager::openFailure() const
{
    QString reason;
    if (m_opening) {
        const std::lock_guard<std::mutex> guard(m_opening->lock);
        reason = m_opening->failure;
    }
    return SpeechError::audioEngineError(reason.isEmpty() ? AudioInput::silentServerError() : reason).description();
}

std::optional<QString> SpeechManager::stopUnopened()
{
    if (!isInputOpening())
        return std::nullopt;
    const QString failure = openFailure();
    stopRecording();
    return failure;
}

void SpeechManager::startRecording(double maxDuration, SpeechKeeper::Road road)
{
    TARNEL_ASSERT_MAIN_THREAD();
    m_maxDuration = maxDuration;
    setRecordingDuration(0.0);
    // A server known to take the connection and say nothing would only
    // keep the recording waiting for the input's whole open bound.
    if (microphones().isAudioServerSilent())
        throw SpeechError::audioEngineError(AudioInput::silentServerError());

    m_pausedMedia = m_parts.defaults->boolValue(kPauseMediaKey) ? mediaKeys().pausePlaying() : nullptr;

    m_input = m_parts.makeInput();
    // Before the server's list is in, the capture itself checks the stored
    // choice against the server, on its own thread, rather than this one
    // waiting for the list.
    const QString unresolved = microphones().unresolvedChoice();
    const QString deviceId = unresolved.isEmpty() ? microphones().selectedDeviceId() : unresolved;
    const AudioInput::MissingInput ifMissing =
        unresolved.isEmpty() ? AudioInput::MissingInput::Fails : AudioInput::MissingInput::OpensDefault;

    const QString path = SpeechKeeper::newRecordingPath(road);
    if (path.isEmpty()) {
        discardFailedStart();
        throw SpeechError::audioEngineError(QStringLiteral("Cannot create audio file: ")
                                            + QStringLiteral("the recordings folder cannot be created"));
    }
    m_fileUrl = QUrl::fromLocalFile(path);

    std::shared_ptr<WavWriter> writer = m_parts.makeWriter();
    QString error;
    if (!writer->open(path, AudioInput::kSampleRate, AudioInput::kChannelCount, &error)) {
        discardFailedStart();
        throw SpeechError::audioEngineError(QStringLiteral("Cannot create audio file: ") + error);
    }
    m_writer = writer;
    m_recordingStartTime = m_parts.clock();
    const quint64 recording = ++m_recording;
    // Set on the capture thread by the first write that fails.
    auto failed = std::make_shared<std::atomic_bool>(false);

    // Runs on the capture thread. The stop ends capture before it lets go of
    // the writer, so the writer is never written after it is closed. The
    // level is the one result that leaves the thread: it crosses to the main
    // thread here, once, and everything after it (the roads, the level
    // panel) is called there directly.
    auto onBuffer = [this, writer, recording, failed](const qint16 *samples, qsizetype frames) {
        // After a failed write nothing more goes in: a file with a hole in
        // the middle would be transcribed as if it were whole.
        if (failed->load())
            return;
        // The short last buffer of a stop is kept in the file but not shown:
        // the recording is over by the time its level would arrive.
        if (frames == AudioInput::kFramesPerBuffer) {
            if (const std::optional<float> level = AudioLevel::ofPcm16(samples, frames, AudioInput::kChannelCount)) {
                QMetaObject::invokeMethod(
                    this,
                    [this, value = *level] {
                        if (onLevelUpdate)
                            onLevelUpdate(value);
                    },
                    Qt::QueuedConnection);
            }
        }
        if (!writer->write(samples, frames)) {
            failed->store(true);
            QMetaObject::invokeMethod(
                this, [this, recording, reason = writer->errorString()] { writeFailed(recording, reason); },
                Qt::QueuedConnection);
        }
    };
    auto opening = std::make_shared<InputOpening>();
    m_opening = opening;
    // Runs on the capture thread, once, before any buffer. A failure crosses
    // to the main thread named by its recording, as a failed write does; a
    // stop that comes first finds its reason here.
    auto onOpened = [this, recording, opening](const QString &reason) {
        if (reason.isEmpty()) {
            opening->open.store(true);
            return;
        }
        {
            const std::lock_guard<std::mutex> guard(opening->lock);
            opening->failure = reason;
        }
        QMetaObject::invokeMethod(
            this, [this, recording, reason] { openFailed(recording, reason); }, Qt::QueuedConnection);
    };
    if (!m_input->start(deviceId, ifMissing, onBuffer, onOpened, &error)) {
        discardFailedStart();
        throw SpeechError::audioEngineError(error);
    }

    m_durationTimer.start();
}

void SpeechManager::discardFailedStart()
{
    // Leave nothing of a start that failed: no capture, no half-made file that
    // a later stop would hand over, no player left paused.
    m_input.reset();
    if (m_writer) {
        m_writer->close();
        m_writer.reset();
    }
    if (m_fileUrl.isLocalFile())
        keeper().drop(m_fileUrl.toLocalFile());
    m_fileUrl.clear();
    m_recordingStartTime.reset();
    if (PausedMedia *paused = std::exchange(m_pausedMedia, nullptr))
        paused->resume();
}

QUrl SpeechManager::stopRecording()
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (m_recordingStartTime)
        setRecordingDuration(m_parts.clock() - *m_recordingStartTime);
    m_durationTimer.stop();
    if (m_input) {
        m_input->stop();
        m_input.reset();
    }
    if (m_writer) {
        m_writer->close();
        m_writer.reset();
    }
    QUrl url = std::exchange(m_fileUrl, QUrl());
    // The capture has ended, so the flag no longer moves. An input that never
    // opened recorded nothing: there is no speech to hand over.
    if (!url.isEmpty() && !(m_opening && m_opening->open.load())) {
        keeper().drop(url.toLocalFile());
        url.clear();
    }
    m_recordingStartTime.reset();
    if (PausedMedia *paused = std::exchange(m_pausedMedia, nullptr))
        resumeMediaLater(paused);
    return url;
}

void SpeechManager::resumeMediaLater(PausedMedia *paused)
{
    m_mediaToResume.append(paused);
    QTimer::singleShot(m_parts.mediaResumeDelayMs, this, [this, paused = QPointer(paused)] {
        m_mediaToResume.removeAll(paused);
        if (paused)
            paused->resume();
    });
}

void SpeechManager::openFailed(quint64 recording, const QString &reason)
{
    // The recording may have stopped meanwhile, or another begun.
    if (recording != m_recording || !m_recordingStartTime)
        return;
    m_durationTimer.stop();
    discardFailedStart();
    const QString description = SpeechError::audioEngineError(reason).description();
    if (onStartFailed)
        onStartFailed(description);
}

void SpeechManager::writeFailed(quint64 recording, const QString &reason)
{
    // The recording may have stopped meanwhile, or another begun.
    if (recording != m_recording || !m_recordingStartTime)
        return;
    m_durationTimer.stop();
    const QString description =
        SpeechError::audioEngineError(QStringLiteral("Cannot write audio file: ") + reason).description();
    if (onRecordingFailed)
        onRecordingFailed(description);
}

void SpeechManager::onDurationTick()
{
    // A tick still on its way after the timer stopped changes nothing.
    if (!m_recordingStartTime || !m_durationTimer.isActive())
        return;
    setRecordingDuration(m_parts.clock() - *m_recordingStartTime);
    if (m_maxDuration > 0 && m_recordingDuration >= m_maxDuration) {
        m_durationTimer.stop();
        QTimer::singleShot(0, this, [this] {
            if (onMaxDurationReached)
                onMaxDurationReached();
        });
    }
}

void SpeechManager::setRecordingDuration(double seconds)
{
    if (seconds == m_recordingDuration)
        return;
    m_recordingDuration = seconds;
    emit recordingDurationChanged();
}

void SpeechManager::requestMicrophoneAccess(std::function<void(bool granted)> completion)
{
    // The desktop session lets its applications use the audio server without
    // a consent of their own, so there is nothing to ask.
    QTimer::singleShot(0, QCoreApplication::instance(), [completion = std::move(completion)] {
        if (completion)
            completion(true);
    });
}

std::function<void()> SpeechManager::startVoiceInterruptMonitor(float threshold, std::function<void()> onVoice)
{
    struct Monitor
    {
        std::unique_ptr<AudioInput> input = AudioInput::create();
        // Read and written on the main thread only: calls already on their
        // way when the monitor stops are dropped.
        std::shared_ptr<bool> running = std::make_shared<bool>(true);
    };
    auto monitor = std::make_shared<Monitor>();

    auto onBuffer = [counter = VoiceInterruptCounter(threshold), running = monitor->running,
                     onVoice = std::move(onVoice)](const qint16 *samples, qsizetype frames) mutable {
        const std::optional<float> level = AudioLevel::ofPcm16(samples, frames, AudioInput::kChannelCount);
        if (!level || !counter.addLevel(*level))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [running, onVoice] {
                if (*running && onVoice)
                    onVoice();
            },
            Qt::QueuedConnection);
    };
    // The default input, whatever the user chose for recordings. A monitor
    // that cannot start, or whose input never opens, simply never hears
    // anything.
    QString error;
    if (!monitor->input->start(QString(), AudioInput::MissingInput::Fails, std::move(onBuffer), {}, &error))
        monitor->input.reset();

    return [monitor] {
        *monitor->running = false;
        monitor->input.reset();
    };
}
