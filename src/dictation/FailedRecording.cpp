#include "dictation/FailedRecording.h"

#include "dictation/DictationLog.h"
#include "core/MainThread.h"
#include "core/Paths.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <cstdio>
#include <memory>

namespace {

const QString kFileName = QStringLiteral("failed-recording.wav");

// Moves `from` to `to`, replacing it, with `to` readable by its owner only
// at every moment. A rename does it at once when both are on one file
// system; otherwise the bytes are copied into a private file next to `to`,
// which then replaces it. `from` is gone afterwards whatever the outcome.
bool moveIntoPlace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    bool moved = std::rename(source.constData(), target.constData()) == 0;
    if (!moved) {
        const QString partial = to + QStringLiteral(".part");
        QFile::remove(partial);
        QFile in(from);
        QFile out(partial);
        moved = in.open(QIODevice::ReadOnly)
             && out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        while (moved && !in.atEnd()) {
            const QByteArray chunk = in.read(1 << 16);
            moved = !chunk.isEmpty() && out.write(chunk) == chunk.size();
        }
        moved = moved && out.flush();
        out.close();
        moved = moved && std::rename(QFile::encodeName(partial).constData(), target.constData()) == 0;
        if (!moved)
            QFile::remove(partial);
    }
    QFile::remove(from);
    return moved && Paths::makePrivateFile(to);
}

QFuture<bool> moveOnWorker(QThreadPool &worker, const QString &from, const QString &to)
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    worker.start([promise, from, to] {
        promise->start();
        promise->addResult(moveIntoPlace(from, to));
        promise->finish();
    });
    return future;
}

} // namespace

FailedRecording::FailedRecording(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_path((folder.isEmpty() ? Paths::dataDirPath() : folder) + QLatin1Char('/') + kFileName)
    , m_kept(QFileInfo(m_path).isFile())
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

QCoro::Task<bool> FailedRecording::keep(QString recording)
{
    TARNEL_ASSERT_MAIN_THREAD();
    const QPointer<FailedRecording> self(this);
    const QString target = m_path;
    if (!Paths::ensurePrivateDir(QFileInfo(target).absolutePath())) {
        qCWarning(lcDictation) << "No folder to keep a failed recording in";
        QFile::remove(recording);
        co_return false;
    }
    QFuture<bool> moving = moveOnWorker(m_worker, recording, target);
    const bool moved = co_await moving;
    if (!moved) {
        // A retry must never send an older dictation in place of this one.
        qCWarning(lcDictation) << "Could not keep a failed recording";
        QFile::remove(target);
    }
    if (!self)
        co_return moved;
    setKept(QFileInfo(target).isFile());
    co_return moved;
}

void FailedRecording::discard()
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (!QFile::remove(m_path) && QFileInfo::exists(m_path))
        qCWarning(lcDictation) << "Could not delete a failed recording";
    setKept(QFileInfo(m_path).isFile());
}
