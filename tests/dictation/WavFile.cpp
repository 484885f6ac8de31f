/*
 * Reads the whole file into memory and copies each field of a fixed 44-byte header from its fixed
 * offset, with no walk over chunks. The bytes after offset 44 become 16-bit little-endian samples.
 */
#include "WavFile.h"

#include <QFile>
#include <QtEndian>

WavFile WavFile::read(const QString &path)
{
    WavFile wav;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return wav;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44)
        return wav;
    const char *p = bytes.constData();
    wav.fileSize = bytes.size();
    wav.riff = bytes.mid(0, 4);
    wav.riffSize = qFromLittleEndian<quint32>(p + 4);
    wav.wave = bytes.mid(8, 4);
    wav.fmt = bytes.mid(12, 4);
    wav.fmtSize = qFromLittleEndian<quint32>(p + 16);
    wav.format = qFromLittleEndian<quint16>(p + 20);
    wav.channels = qFromLittleEndian<quint16>(p + 22);
    wav.sampleRate = qFromLittleEndian<quint32>(p + 24);
    wav.byteRate = qFromLittleEndian<quint32>(p + 28);
    wav.blockAlign = qFromLittleEndian<quint16>(p + 32);
    wav.bitsPerSample = qFromLittleEndian<quint16>(p + 34);
    wav.data = bytes.mid(36, 4);
    wav.dataSize = qFromLittleEndian<quint32>(p + 40);
    // A trailing odd byte is dropped, since offset + 1 must be in range. A 49-byte file gives two
    // samples, from bytes 44–45 and 46–47, and byte 48 is ignored.
    for (qsizetype offset = 44; offset + 1 < bytes.size(); offset += 2)
        wav.samples.append(qFromLittleEndian<qint16>(p + offset));
    return wav;
}
