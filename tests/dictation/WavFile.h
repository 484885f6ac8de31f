#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// A WAV file as the tests read it back: every header field as stored, and
// the samples of the data chunk.
struct WavFile
{
    qint64 fileSize = 0;
    QByteArray riff, wave, fmt, data;
    quint32 riffSize = 0, fmtSize = 0, sampleRate = 0, byteRate = 0, dataSize = 0;
    quint16 format = 0, channels = 0, blockAlign = 0, bitsPerSample = 0;
    QVector<qint16> samples;

    // Empty (fileSize 0) when the file cannot be read or is shorter than a header.
    static WavFile read(const QString &path);
};
