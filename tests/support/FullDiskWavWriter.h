#pragma once

#include "dictation/WavWriter.h"

#include <QtGlobal>

#include <memory>

// A WAV writer on a disk with `room` bytes of samples left (no limit while
// negative): a buffer that does not fit fails as a full disk fails, and the
// file keeps what went in before. The test may change the room as it goes.
class FullDiskWavWriter : public WavWriter
{
public:
    explicit FullDiskWavWriter(std::shared_ptr<qint64> room)
        : m_room(std::move(room))
    {
    }

    bool write(const qint16 *samples, qsizetype frames) override
    {
        const qint64 bytes = qint64(frames) * qint64(sizeof(qint16));
        if (*m_room >= 0 && bytes > *m_room)
            return false;
        if (*m_room >= 0)
            *m_room -= bytes;
        return WavWriter::write(samples, frames);
    }

    QString errorString() const override { return QStringLiteral("No space left on device"); }

private:
    std::shared_ptr<qint64> m_room;
};
