#include "dictation/RecordingLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

RecordingLock::RecordingLock(const QString &path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return;
    }
    m_descriptor = descriptor;
    m_path = path;
}

RecordingLock::~RecordingLock()
{
    release();
}

RecordingLock::RecordingLock(RecordingLock &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_path(std::exchange(other.m_path, QString()))
{
}

RecordingLock &RecordingLock::operator=(RecordingLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_path = std::exchange(other.m_path, QString());
    }
    return *this;
}

void RecordingLock::release()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor); // the lock goes with the descriptor
    m_descriptor = -1;
    m_path.clear();
}
