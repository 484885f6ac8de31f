#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <optional>

// Writes 16-bit PCM samples to a RIFF/WAVE file. The header is written first
// with empty sizes and completed by close(), so a file cut short by a crash
// is still recognisable but only a closed file is whole.
//
// write() is the one step a full disk makes fail in the middle of a
// recording; it is virtual so that tests can make it fail on purpose.
class WavWriter
{
public:
    WavWriter() = default;
    virtual ~WavWriter();
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    // Creates or replaces the file at `path`, readable by its owner only,
    // and holds an exclusive lock (flock) on it until close().
    // Returns false with the system's reason in `error` when it cannot.
    bool open(const QString &path, int sampleRate, int channelCount, QString *error);

    // Appends `frames` frames of interleaved samples. Returns false, and
    // writes nothing, when the file cannot take them.
    virtual bool write(const qint16 *samples, qsizetype frames);
    // Why the last write or open failed, in the system's words.
    virtual QString errorString() const { return m_file.errorString(); }

    // Writes the final sizes into the header and closes the file. Returns
    // false when the file could not be completed. Does nothing when not open.
    bool close();

    bool isOpen() const { return m_file.isOpen(); }
    qint64 dataBytes() const { return m_dataBytes; }

    // Bytes of samples in the file at `path` when it is a 16-bit PCM WAV
    // file as this writer makes them, whole (its sizes agree with its
    // length); nothing otherwise.
    static std::optional<qint64> readableDataBytes(const QString &path);
    // Completes the header of a file this writer left open (its process
    // ended before close()): the sizes are taken from the file's length,
    // cut to whole frames. Returns the bytes of samples, or nothing when the
    // file does not begin as this writer's files do or cannot be written.
    static std::optional<qint64> completeHeader(const QString &path);

private:
    QFile m_file;
    int m_sampleRate = 0;
    int m_channelCount = 0;
    qint64 m_dataBytes = 0;
    bool m_failed = false;
};
