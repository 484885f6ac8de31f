#include "AudioInput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QByteArray>
#include <QIODevice>
#include <QMediaDevices>
#include <QObject>
#include <QThread>

#include <utility>

namespace {

constexpr qsizetype kBytesPerFrame = AudioInput::kChannelCount * qsizetype(sizeof(qint16));
constexpr qsizetype kBytesPerBuffer = AudioInput::kFramesPerBuffer * kBytesPerFrame;

// Lives on the capture thread; owns the Qt audio source there and cuts what it
// reads into buffers of kFramesPerBuffer frames.
class CaptureWorker : public QObject
{
public:
    explicit CaptureWorker(AudioInput::BufferHandler handler)
        : m_handler(std::move(handler))
    {
    }

    bool open(const QAudioDevice &device, QString *error)
    {
        QAudioFormat format;
        format.setSampleRate(AudioInput::kSampleRate);
        format.setChannelCount(AudioInput::kChannelCount);
        format.setSampleFormat(QAudioFormat::Int16);

        m_source = new QAudioSource(device, format, this);
        // Ask for data at about the pace of our buffers rather than in large,
        // late chunks.
        m_source->setBufferSize(int(kBytesPerBuffer));
        m_stream = m_source->start();
        if (!m_stream || m_source->error() != QAudio::NoError || m_source->state() == QAudio::StoppedState) {
            *error = QStringLiteral("the input \"%1\" could not be opened").arg(device.description());
            close(false);
            return false;
        }
        connect(m_stream, &QIODevice::readyRead, this, [this] { readAvailable(); });
        return true;
    }

    void close(bool deliverRest)
    {
        if (!m_source)
            return;
        if (deliverRest && m_stream) {
            readAvailable();
            if (!m_pending.isEmpty()) {
                const QByteArray rest = std::exchange(m_pending, {});
                m_handler(reinterpret_cast<const qint16 *>(rest.constData()), rest.size() / kBytesPerFrame);
            }
        }
        m_source->stop();
        delete m_source;
        m_source = nullptr;
        m_stream = nullptr;
    }

private:
    void readAvailable()
    {
        m_pending += m_stream->readAll();
        qsizetype offset = 0;
        while (m_pending.size() - offset >= kBytesPerBuffer) {
            m_handler(reinterpret_cast<const qint16 *>(m_pending.constData() + offset), AudioInput::kFramesPerBuffer);
            offset += kBytesPerBuffer;
        }
        m_pending.remove(0, offset);
    }

    AudioInput::BufferHandler m_handler;
    QAudioSource *m_source = nullptr;
    QIODevice *m_stream = nullptr;
    QByteArray m_pending;
};

class QtAudioInput : public AudioInput
{
public:
    ~QtAudioInput() override { stop(); }

    bool start(const QString &deviceId, BufferHandler handler, QString *error) override
    {
        stop();
        const QAudioDevice device = findDevice(deviceId);
        if (device.isNull()) {
            *error = QStringLiteral("no audio input device is available");
            return false;
        }

        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("AudioCapture"));
        m_thread->start();
        m_worker = new CaptureWorker(std::move(handler));
        m_worker->moveToThread(m_thread.get());

        bool opened = false;
        QString reason;
        QMetaObject::invokeMethod(
            m_worker, [&] { opened = m_worker->open(device, &reason); }, Qt::BlockingQueuedConnection);
        if (!opened) {
            stop();
            *error = reason;
            return false;
        }
        return true;
    }

    void stop() override
    {
        if (!m_thread)
            return;
        CaptureWorker *worker = std::exchange(m_worker, nullptr);
        QMetaObject::invokeMethod(
            worker,
            [worker] {
                worker->close(true);
                delete worker;
            },
            Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        m_thread.reset();
    }

private:
    static QAudioDevice findDevice(const QString &deviceId)
    {
        if (!deviceId.isEmpty()) {
            const QByteArray id = deviceId.toUtf8();
            const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
            for (const QAudioDevice &device : inputs) {
                if (device.id() == id)
                    return device;
            }
        }
        return QMediaDevices::defaultAudioInput();
    }

    std::unique_ptr<QThread> m_thread;
    CaptureWorker *m_worker = nullptr;
};

} // namespace

std::unique_ptr<AudioInput> AudioInput::create()
{
    return std::make_unique<QtAudioInput>();
}
