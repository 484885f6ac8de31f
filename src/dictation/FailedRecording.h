#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <optional>

// The one recording whose dictation failed (no network, no key, a full
// disk...), kept in Tarnel's data folder, readable by its owner only, so
// that the user's speech survives the failure, a restart included, and can
// be sent again. Recordings are made in the recordings folder, which launch
// empties of all but the newest dictation left there, hence the copy; the
// recording there is deleted only once its copy is whole on disk. When it
// cannot be copied it stays where it is, kept for this session. Main thread
// only.
class FailedRecording : public QObject
{
    Q_OBJECT
public:
    // Where a recording given to keep() ended up.
    enum class Kept {
        InDataFolder,   // safe across a restart
        ForThisSession, // left in the recordings folder: a later launch keeps it only while it is the newest
        No,             // gone (it vanished before it could be copied)
    };
    Q_ENUM(Kept)
    // How a copy into the data folder ended: not made, made for good, or
    // made while its folder could not be synced (its source is then left as
    // a second copy until the recording is discarded or replaced).
    enum class Copy { Failed, Done, NotYetDurable };

    // Keeps its file in `folder`; Tarnel's data folder when empty.
    explicit FailedRecording(const QString &folder = QString(), QObject *parent = nullptr);
    // Waits for a copy still under way: the recording is in place, or still
    // where it was, once this returns.
    ~FailedRecording() override;

    // Where the kept recording is: the data folder's file, or the recording
    // kept for this session only.
    QString path() const { return m_path; }
    bool isKept() const { return m_kept; }
    bool isKeptForThisSessionOnly() const { return m_kept && m_path != m_dataPath; }

    // Keeps `recording` in place of the one kept before. The copy is made
    // off the main thread. The recording kept before is replaced only by a
    // whole copy of this one, never deleted otherwise.
    QCoro::Task<Kept> keep(QString recording);
    // The same on the calling thread, for the quit (when no event loop is
    // left to finish a copy) and for a recording found at launch.
    Kept keepNow(const QString &recording);
    // Deletes the kept recording, once its text is delivered. A recording
    // kept in the data folder before one kept for this session is then the
    // kept one again.
    void discard();
    // Waits for a copy still under way on the worker and takes its outcome
    // at once, for the quit (no event loop is left to resume keep()).
    void finishCopy();

    // The newest dictation's recording ("tarnel_*.wav") that an earlier run
    // left in `folder` (its process ended while recording or waiting for the
    // text) and that holds at least `minimumBytes` of samples, with its
    // header completed from its size; shorter ones and files that are not
    // recordings, whenever they were left, do not count. Empty when there is
    // none. A file still locked by its writer (another instance records into
    // it, or counts on it) is left alone.
    static QString leftoverRecording(const QString &folder, qint64 minimumBytes);

signals:
    void keptChanged(bool kept);

private:
    Kept settle(const QString &recording, Copy copy);
    void setKept(bool kept);
    void dropSecondCopy();
    // A newer recording takes the place of one kept for this session only:
    // the older one goes, so that no later launch takes it for the newest.
    void dropOlderSessionRecording(const QString &newer);

    struct Copying
    {
        QString recording;
        QFuture<Copy> future;
    };

    QString m_dataPath;
    QString m_path;
    bool m_kept = false;
    // The source of a copy whose folder could not be synced; empty when none.
    QString m_secondCopy;
    // The copy keep() awaits; none when no copy is under way.
    std::optional<Copying> m_copying;
    QThreadPool m_worker; // copies the recordings off the main thread
};
