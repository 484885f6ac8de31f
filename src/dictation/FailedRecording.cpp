#include "dictation/FailedRecording.h"

#include "dictation/DictationLog.h"
#include "dictation/WavWriter.h"
#include "core/MainThread.h"
#include "core/Paths.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

const QString kFileName = QStringLiteral("failed-recording.wav");

bool syncToDisk(int descriptor)
{
    return descriptor >= 0 && ::fsync(descriptor) == 0;
}

// A renamed file's new name reaches the disk with its folder.
bool syncFolder(const QString &folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

// A recording moved in keeps the mode it was made with. Once in the data
// folder it is kept there all the same when that mode cannot be set.
void makePrivate(const QString &file)
{
    if (!Paths::makePrivateFile(file))
        qCWarning(lcDictation) << "A kept recording could not be made private to its owner";
}

// Puts a whole copy of `from` at `to`, readable by its owner only at every
// moment, replacing what was there only once the copy is complete on disk.
// `from` is deleted once `to` is known to hold it for good, and left as it
// was otherwise.
FailedRecording::Copy copyIntoPlace(const QString &from, const QString &to)
{
    using Copy = FailedRecording::Copy;
    const QByteArray target = QFile::encodeName(to);
    const QString folder = QFileInfo(to).absolutePath();
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return Copy::Failed;
    // On one file system the recording itself takes the place, once its
    // bytes are on disk.
    if (syncToDisk(in.handle()) && std::rename(QFile::encodeName(from).constData(), target.constData()) == 0) {
        if (!syncFolder(folder))
            qCWarning(lcDictation) << "The data folder could not be synced after a recording was moved in";
        makePrivate(to);
        return Copy::Done;
    }
    const QString partial = to + QStringLiteral(".part");
    QFile::remove(partial);
    QFile out(partial);
    bool copied = out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    while (copied && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        copied = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    copied = copied && out.flush() && syncToDisk(out.handle());
    out.close();
    copied = copied && out.error() == QFileDevice::NoError
          && std::rename(QFile::encodeName(partial).constData(), target.constData()) == 0;
    if (!copied) {
        QFile::remove(partial);
        return Copy::Failed;
    }
    // Until its folder is on disk, a power cut may take the copy's new
    // name with it: the source stays as a second copy.
    if (!syncFolder(folder)) {
        qCWarning(lcDictation) << "The data folder could not be synced; the recording stays in the recordings folder too";
        return Copy::NotYetDurable;
    }
    in.close();
    QFile::remove(from);
    return Copy::Done;
}

QFuture<FailedRecording::Copy> copyOnWorker(QThreadPool &worker, const QString &from, const QString &to)
{
    auto promise = std::make_shared<QPromise<FailedRecording::Copy>>();
    QFuture<FailedRecording::Copy> future = promise->future();
    worker.start([promise, from, to] {
        promise->start();
        promise->addResult(copyIntoPlace(from, to));
        promise->finish();
    });
    return future;
}

} // namespace

FailedRecording::FailedRecording(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_dataPath((folder.isEmpty() ? Paths::dataDirPath() : folder) + QLatin1Char('/') + kFileName)
    , m_path(m_dataPath)
    , m_kept(QFileInfo(m_dataPath).isFile())
{
    m_worker.setMaxThreadCount(1);
}

FailedRecording::~FailedRecording()
{
    m_worker.waitForDone();
}

void FailedRecording::setKept(bool kept)
{
    if (m_kept == kept)
        return;
    m_kept = kept;
    emit keptChanged(kept);
}

void FailedRecording::finishCopy()
{
    m_worker.waitForDone();
    if (m_copying) {
        const Copying copying = *std::exchange(m_copying, std::nullopt);
        settle(copying.recording, copying.future.result());
    }
}

void FailedRecording::dropOlderSessionRecording(const QString &newer)
{
    if (m_path == m_dataPath || m_path == newer)
        return;
    if (!QFile::remove(m_path) && QFileInfo::exists(m_path))
        qCWarning(lcDictation) << "Could not delete an older failed recording; it goes at the next launch";
}

void FailedRecording::dropSecondCopy()
{
    if (!m_secondCopy.isEmpty())
        QFile::remove(std::exchange(m_secondCopy, QString()));
}

FailedRecording::Kept FailedRecording::settle(const QString &recording, Copy copy)
{
    if (copy != Copy::Failed) {
        if (m_secondCopy != recording)
            dropSecondCopy();
        m_secondCopy = copy == Copy::NotYetDurable ? recording : QString();
        dropOlderSessionRecording(recording);
        m_path = m_dataPath;
        setKept(true);
        return Kept::InDataFolder;
    }
    if (QFileInfo(recording).isFile()) {
        qCWarning(lcDictation) << "A failed recording could not be copied to the data folder; it is kept for this session";
        dropOlderSessionRecording(recording);
        m_path = recording;
        setKept(true);
        return Kept::ForThisSession;
    }
    qCWarning(lcDictation) << "A failed recording was gone before it could be kept";
    return Kept::No;
}

QCoro::Task<FailedRecording::Kept> FailedRecording::keep(QString recording)
{
    TARNEL_ASSERT_MAIN_THREAD();
    const QPointer<FailedRecording> self(this);
    Copy copy = Copy::Failed;
    if (Paths::ensurePrivateDir(QFileInfo(m_dataPath).absolutePath())) {
        QFuture<Copy> copying = copyOnWorker(m_worker, recording, m_dataPath);
        m_copying = Copying{recording, copying};
        copy = co_await copying;
    } else {
        qCWarning(lcDictation) << "No folder to keep a failed recording in";
    }
    if (!self)
        co_return copy != Copy::Failed ? Kept::InDataFolder : Kept::ForThisSession;
    // Settled already when finishCopy() came first; settling is the same
    // twice. A later keep() may have begun its own copy meanwhile.
    if (m_copying && m_copying->recording == recording)
        m_copying.reset();
    co_return settle(recording, copy);
}

FailedRecording::Kept FailedRecording::keepNow(const QString &recording)
{
    TARNEL_ASSERT_MAIN_THREAD();
    m_worker.waitForDone();
    const Copy copy = Paths::ensurePrivateDir(QFileInfo(m_dataPath).absolutePath())
                        ? copyIntoPlace(recording, m_dataPath)
                        : Copy::Failed;
    return settle(recording, copy);
}

void FailedRecording::discard()
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (!QFile::remove(m_path) && QFileInfo::exists(m_path))
        qCWarning(lcDictation) << "Could not delete a failed recording";
    if (m_path == m_dataPath)
        dropSecondCopy();
    m_path = m_dataPath;
    setKept(QFileInfo(m_path).isFile());
}

QString FailedRecording::leftoverRecording(const QString &folder, qint64 minimumBytes)
{
    if (folder.isEmpty())
        return {};
    const QFileInfoList recordings =
        QDir(folder).entryInfoList({QStringLiteral("tarnel_*.wav")}, QDir::Files | QDir::Hidden, QDir::Time);
    for (const QFileInfo &recording : recordings) {
        // A link is not a recording; a file another running instance is
        // writing is its own.
        if (recording.isSymLink() || Paths::isLockedByWriter(recording.absoluteFilePath()))
            continue;
        // A press followed by a crash within a second leaves a short file
        // after the speech that matters.
        const std::optional<qint64> bytes = WavWriter::completeHeader(recording.absoluteFilePath());
        if (bytes && *bytes >= minimumBytes)
            return recording.absoluteFilePath();
    }
    return {};
}
