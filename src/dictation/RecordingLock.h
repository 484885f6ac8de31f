#pragma once

#include <QString>

// An exclusive advisory lock (flock) on a recording that this instance
// still counts on: held from its stop until its text is delivered, and
// while it is kept for this session in the recordings folder. Another
// instance's launch, which empties that folder and takes the newest
// recording there, leaves a locked one alone. The lock goes with this
// object, or with the process.
class RecordingLock
{
public:
    RecordingLock() = default;
    // Locks `path`; a file that cannot be opened or locked (a file system
    // without locks) is simply not locked.
    explicit RecordingLock(const QString &path);
    ~RecordingLock();
    RecordingLock(RecordingLock &&other) noexcept;
    RecordingLock &operator=(RecordingLock &&other) noexcept;
    RecordingLock(const RecordingLock &) = delete;
    RecordingLock &operator=(const RecordingLock &) = delete;

    // The locked file; empty when none.
    QString path() const { return m_path; }

private:
    void release();

    int m_descriptor = -1;
    QString m_path;
};
