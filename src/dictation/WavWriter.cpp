#include "dictation/WavWriter.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <limits>

#include <sys/file.h>

namespace {

constexpr qint64 kHeaderBytes = 44;
// The RIFF size fields are 32 bits wide.
constexpr qint64 kMaxDataBytes = qint64(std::numeric_limits<quint32>::max()) - (kHeaderBytes - 8);

void appendU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendU16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

QByteArray header(int sampleRate, int channelCount, quint32 dataBytes)
{
    const quint16 blockAlign = quint16(channelCount * 2);
    QByteArray out;
    out.reserve(kHeaderBytes);
    out.append("RIFF", 4);
    appendU32(out, quint32(kHeaderBytes - 8) + dataBytes);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    appendU32(out, 16);     // size of the format chunk
    appendU16(out, 1);      // integer PCM
    appendU16(out, quint16(channelCount));
    appendU32(out, quint32(sampleRate));
    appendU32(out, quint32(sampleRate) * blockAlign); // bytes per second
    appendU16(out, blockAlign);
    appendU16(out, 16);     // bits per sample
    out.append("data", 4);
    appendU32(out, dataBytes);
    return out;
}

struct Format
{
    int sampleRate = 0;
    int channelCount = 0;
    quint32 riffBytes = 0;
    quint32 dataBytes = 0;
};

// The header of a file written by this writer, sizes as they stand.
std::optional<Format> readHeader(const QByteArray &head)
{
    if (head.size() < kHeaderBytes || !head.startsWith("RIFF") || head.mid(8, 8) != "WAVEfmt "
        || head.mid(36, 4) != "data")
        return std::nullopt;
    const char *bytes = head.constData();
    const quint32 formatBytes = qFromLittleEndian<quint32>(bytes + 16);
    const quint16 encoding = qFromLittleEndian<quint16>(bytes + 20);
    const quint16 channels = qFromLittleEndian<quint16>(bytes + 22);
    const quint32 rate = qFromLittleEndian<quint32>(bytes + 24);
    const quint16 bits = qFromLittleEndian<quint16>(bytes + 34);
    if (formatBytes != 16 || encoding != 1 || bits != 16 || channels == 0 || channels > 8 || rate == 0
        || rate > 384000)
        return std::nullopt;
    return Format{int(rate), int(channels), qFromLittleEndian<quint32>(bytes + 4),
                  qFromLittleEndian<quint32>(bytes + 40)};
}

} // namespace

std::optional<qint64> WavWriter::readableDataBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<Format> format = readHeader(file.read(kHeaderBytes));
    if (!format)
        return std::nullopt;
    const qint64 dataBytes = file.size() - kHeaderBytes;
    if (dataBytes != qint64(format->dataBytes) || format->riffBytes != quint32(kHeaderBytes - 8) + format->dataBytes
        || dataBytes % (format->channelCount * 2) != 0)
        return std::nullopt;
    return dataBytes;
}

std::optional<qint64> WavWriter::completeHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return std::nullopt;
    const std::optional<Format> format = readHeader(file.read(kHeaderBytes));
    if (!format)
        return std::nullopt;
    const qint64 frameBytes = format->channelCount * 2;
    const qint64 dataBytes = std::min(file.size() - kHeaderBytes, kMaxDataBytes) / frameBytes * frameBytes;
    const QByteArray head = header(format->sampleRate, format->channelCount, quint32(dataBytes));
    if (!file.seek(0) || file.write(head) != head.size() || !file.resize(kHeaderBytes + dataBytes) || !file.flush())
        return std::nullopt;
    return dataBytes;
}

WavWriter::~WavWriter()
{
    close();
}

bool WavWriter::open(const QString &path, int sampleRate, int channelCount, QString *error)
{
    close();
    m_file.setFileName(path);
    m_sampleRate = sampleRate;
    m_channelCount = channelCount;
    m_dataBytes = 0;
    m_failed = false;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = m_file.errorString();
        return false;
    }
    // An existing file keeps its permissions through open(): make it private too.
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Another instance sharing the recordings folder leaves a file being
    // written alone; the lock goes with the file's closing, or the process.
    // Advisory only: a file system without locks records all the same.
    ::flock(m_file.handle(), LOCK_EX | LOCK_NB);
    const QByteArray head = header(sampleRate, channelCount, 0);
    if (m_file.write(head) != head.size()) {
        *error = m_file.errorString();
        m_file.close();
        return false;
    }
    return true;
}

bool WavWriter::write(const qint16 *samples, qsizetype frames)
{
    if (!m_file.isOpen() || frames <= 0)
        return frames == 0 && m_file.isOpen();
    const qint64 bytes = qint64(frames) * m_channelCount * qint64(sizeof(qint16));
    if (m_dataBytes + bytes > kMaxDataBytes)
        return false;
    QByteArray data(reinterpret_cast<const char *>(samples), bytes);
    if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN) {
        qToLittleEndian<qint16>(samples, qsizetype(frames) * m_channelCount, data.data());
    }
    const qint64 written = m_file.write(data);
    if (written != bytes) {
        // Keep the data size a whole number of frames: drop what went in.
        if (written > 0 && !m_file.seek(kHeaderBytes + m_dataBytes))
            m_failed = true;
        return false;
    }
    m_dataBytes += bytes;
    return true;
}

bool WavWriter::close()
{
    if (!m_file.isOpen())
        return true;
    bool ok = !m_failed;
    const QByteArray head = header(m_sampleRate, m_channelCount, quint32(m_dataBytes));
    if (!m_file.seek(0) || m_file.write(head) != head.size() || !m_file.flush())
        ok = false;
    // Cut whatever a failed write may have left past the data.
    if (!m_file.resize(kHeaderBytes + m_dataBytes))
        ok = false;
    m_file.close();
    return ok;
}
