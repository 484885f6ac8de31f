#include "dictation/SpeechKeeper.h"

#include "dictation/DictationLog.h"
#include "dictation/WavWriter.h"
#include "core/MainThread.h"
#include "core/Paths.h"
#include "platform/audio/AudioInput.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

SpeechKeeper::SpeechKeeper(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_kept(new FailedRecording(folder, this))
{
    connect(m_kept, &FailedRecording::keptChanged, this, &SpeechKeeper::keptChanged);
}

SpeechKeeper::~SpeechKeeper()
{
    keepAtQuit();
    // An utterance whose turn never came back is no one's speech to keep.
    const QSet<QString> utterances = std::exchange(m_utterances, {});
    for (const QString &utterance : utterances)
        drop(utterance);
}

QString SpeechKeeper::newRecordingPath(Road road)
{
    const QString folder = Paths::recordingsDir();
    if (folder.isEmpty())
        return {};
    // Only a dictation's name is ever taken for a leftover at launch.
    const QString prefix = road == Road::Dictation ? QStringLiteral("/tarnel_") : QStringLiteral("/agent_");
    return folder + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
}

void SpeechKeeper::takeOverLeftovers()
{
    TARNEL_ASSERT_MAIN_THREAD();
    const QString leftover = leftoverRecording(Paths::recordingsDir());
    Paths::emptyRecordingsDir(leftover);
    if (leftover.isEmpty())
        return;
    QCoro::Task<Kept> keeping = keepLeftover(leftover);
    Q_UNUSED(keeping);
}

QCoro::Task<> SpeechKeeper::settled()
{
    const QPointer<SpeechKeeper> self(this);
    while (self && m_copies > 0)
        co_await qCoro(this, &SpeechKeeper::copySettled);
}

void SpeechKeeper::keepAtQuit()
{
    if (m_held && !m_held->retry) {
        // A failure's copy under way lands first: the newest speech may be
        // in place already, its source gone, and the one kept before with it.
        m_kept->finishCopy();
        if (QFileInfo(m_held->file).isFile()) {
            const Kept kept = m_kept->keepNow(m_held->file);
            qCInfo(lcDictation) << "Dictation" << m_held->dictation << "had not ended; its recording is kept:" << kept;
            return;
        }
    }
    if (m_kept->isKeptForThisSessionOnly()) {
        // One more try to carry it past the restart (the disk may have room now).
        m_kept->keepNow(m_kept->path());
    }
}

std::optional<ActiveWindow> SpeechKeeper::keptWindow() const
{
    if (!m_kept->isKept())
        return std::nullopt;
    return m_kept->isKeptForThisSessionOnly() ? m_sessionWindow : m_dataFolderWindow;
}

void SpeechKeeper::hold(quint64 dictation, const QString &recording, std::optional<ActiveWindow> window)
{
    TARNEL_ASSERT_MAIN_THREAD();
    m_held = Held{dictation, recording, window, false};
    settleLocks();
}

QString SpeechKeeper::recordingToRetry()
{
    TARNEL_ASSERT_MAIN_THREAD();
    const QString file = m_kept->path();
    std::optional<qint64> bytes = WavWriter::readableDataBytes(file);
    if (!bytes) {
        // What a write error or a crash leaves: the samples are there, the
        // sizes in the header are not.
        bytes = WavWriter::completeHeader(file);
        if (bytes)
            qCInfo(lcDictation) << "The kept recording's header was completed from its length";
    }
    if (bytes.value_or(0) > 0)
        return file;
    qCWarning(lcDictation) << "The kept recording holds no audio";
    m_kept->discard();
    settleLocks();
    return {};
}

void SpeechKeeper::holdForRetry(quint64 dictation)
{
    TARNEL_ASSERT_MAIN_THREAD();
    m_held = Held{dictation, m_kept->path(), keptWindow(), true};
    settleLocks();
}

void SpeechKeeper::delivered(quint64 dictation)
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (!holds(dictation))
        return;
    const Held held = *std::exchange(m_held, std::nullopt);
    if (!held.retry)
        drop(held.file);
    else if (m_kept->isKept() && m_kept->path() == held.file)
        m_kept->discard();
    settleLocks();
}

void SpeechKeeper::holdUtterance(const QString &recording)
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (!recording.isEmpty())
        m_utterances.insert(recording);
}

void SpeechKeeper::drop(const QString &recording)
{
    TARNEL_ASSERT_MAIN_THREAD();
    m_utterances.remove(recording);
    // One that cannot be removed goes with the recordings folder's clean-up
    // at the next launch.
    if (!recording.isEmpty() && !QFile::remove(recording) && QFile::exists(recording))
        qCWarning(lcDictation) << "Could not delete a recording; it goes at the next launch";
}

QCoro::Task<SpeechKeeper::Kept> SpeechKeeper::failed(quint64 dictation)
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (!holds(dictation))
        co_return Kept::No;
    const Held held = *m_held;
    if (held.retry) {
        m_held.reset();
        settleLocks();
        if (QFileInfo(held.file).isFile())
            co_return m_kept->isKeptForThisSessionOnly() ? Kept::ForThisSession : Kept::InDataFolder;
        m_kept->discard(); // deleted behind Tarnel's back
        settleLocks();
        co_return Kept::No;
    }
    // The recording stays held while it is copied: a quit meanwhile keeps
    // this one, never the one kept before.
    const QPointer<SpeechKeeper> self(this);
    ++m_copies;
    QCoro::Task<Kept> keeping = m_kept->keep(held.file);
    const Kept kept = co_await keeping;
    if (!self)
        co_return kept;
    if (holds(dictation))
        m_held.reset();
    placed(kept, held.window);
    settleLocks();
    --m_copies;
    emit copySettled();
    co_return kept;
}

void SpeechKeeper::placed(Kept kept, std::optional<ActiveWindow> window)
{
    if (kept == Kept::InDataFolder)
        m_dataFolderWindow = window;
    else if (kept == Kept::ForThisSession)
        m_sessionWindow = window;
}

void SpeechKeeper::settleLocks()
{
    const QString session = m_kept->isKeptForThisSessionOnly() ? m_kept->path() : QString();
    if (session != m_sessionLock.path()) {
        // A recording that could not be copied stays where it is: its lock
        // goes with it, never let go of in between.
        if (!session.isEmpty() && session == m_heldLock.path())
            m_sessionLock = std::move(m_heldLock);
        else
            m_sessionLock = session.isEmpty() ? RecordingLock() : RecordingLock(session);
    }
    // A retry's recording is the kept one, locked as such when it lies in
    // the recordings folder.
    const QString held = m_held && !m_held->retry ? m_held->file : QString();
    if (held != m_heldLock.path())
        m_heldLock = held.isEmpty() ? RecordingLock() : RecordingLock(held);
}

QCoro::Task<SpeechKeeper::Kept> SpeechKeeper::keepLeftover(QString recording)
{
    const QPointer<SpeechKeeper> self(this);
    ++m_copies;
    QCoro::Task<Kept> keeping = m_kept->keep(recording);
    const Kept kept = co_await keeping;
    if (self) {
        qCInfo(lcDictation) << "A recording left by the last run is kept for a retry:" << kept;
        placed(kept, std::nullopt);
        settleLocks();
        --m_copies;
        emit copySettled();
    }
    co_return kept;
}

QString SpeechKeeper::leftoverRecording(const QString &folder)
{
    // A recording shorter than a dictation would have been dropped.
    const qint64 minimumBytes = qint64(kMinimumDictationDuration * AudioInput::kSampleRate)
                              * AudioInput::kChannelCount * qint64(sizeof(qint16));
    return FailedRecording::leftoverRecording(folder, minimumBytes);
}
