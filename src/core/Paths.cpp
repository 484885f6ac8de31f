#include "core/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Paths {

bool ensurePrivateDir(const QString &path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool makePrivateFile(const QString &filePath)
{
    return QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::optional<QString> setAsideUnreadableFile(const QString &path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".unreadable-") + stamp;
    QString target = base;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, target))
        return std::nullopt;
    makePrivateFile(target);
    return target;
}

bool isWritableDir(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    // access() answers for the effective user and sees a read-only mount,
    // which the mode bits alone do not show.
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

QString configDirPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/Tarnel");
}

QString dataDirPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/Tarnel");
}

QString dataDir()
{
    const QString path = dataDirPath();
    if (path.isEmpty())
        return {};
    // A folder whose mode cannot be made private still holds the user's
    // data: read what it holds; launch tells the user when it cannot be written.
    ensurePrivateDir(path);
    return QFileInfo(path).isDir() ? path : QString();
}

QString recordingsDir()
{
    // Qt knows no state folder yet: the variable, with its default. A
    // relative path is not a valid value.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    const QString path = state + QStringLiteral("/Tarnel/recordings");
    return ensurePrivateDir(path) ? path : QString();
}

bool isLockedByWriter(const QString &filePath)
{
    // Never blocks: not on the lock, nor on opening a FIFO.
    const int descriptor =
        ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool locked = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor); // lets go of the shared lock taken, if any
    return locked;
}

void emptyRecordingsDir(const QString &except)
{
    const QString path = recordingsDir();
    if (path.isEmpty())
        return;
    QDir dir(path);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!except.isEmpty() && entry.absoluteFilePath() == QFileInfo(except).absoluteFilePath())
            continue;
        // A link is removed itself; its target is never followed.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else if (entry.isSymLink() || !isLockedByWriter(entry.absoluteFilePath()))
            QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace Paths
