#pragma once

#include "dictation/FailedRecording.h"
#include "dictation/RecordingLock.h"
#include "platform/x11/ActiveWindow.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The one owner of the recording files of both roads: it names them, and it
// alone deletes or keeps them; the speech manager and the roads tell it what
// happened to each.
//
// A dictation's rule: its speech is deleted only once its text is delivered
// (on the clipboard, pasted or offered), and the newest speech is never
// replaced by an older one. A failure, the quit of the app or a crash keeps
// it for a retry; the retry sends it with the window it was meant for. An
// agent's utterance is never kept: it goes when its turn is done with it, at
// the quit, or, left by a crash, at the next launch; it is never taken for a
// dictation, since it carries a name of its own.
//
// The kept recording itself lives in a FailedRecording. Main thread only.
class SpeechKeeper : public QObject
{
    Q_OBJECT
public:
    using Kept = FailedRecording::Kept;
    // Which road a recording is made for.
    enum class Road { Dictation, Agent };

    // Recorded seconds below which a dictation is dropped: no recording
    // shorter than this is kept, now or at a later launch.
    static constexpr double kMinimumDictationDuration = 1.5;

    // Keeps a failed dictation's recording in `folder`; Tarnel's data folder
    // when empty.
    explicit SpeechKeeper(const QString &folder = QString(), QObject *parent = nullptr);
    // The quit: a recording still waiting for its text is kept for a retry,
    // its failure's copy finished first; none is ever put over a newer one.
    // The agent's utterances go.
    ~SpeechKeeper() override;

    // A new file name for a recording of `road` in Tarnel's recordings
    // folder; empty when that folder cannot be made.
    static QString newRecordingPath(Road road);

    // Launch: the newest dictation an earlier run left unfinished in the
    // recordings folder (a crash, a kill, a lost X server, a power cut) is
    // kept for a retry, its header completed, and everything else there is
    // deleted, but for the files another running instance still counts on.
    void takeOverLeftovers();

    // A failed dictation's recording waits for a retry.
    bool hasKept() const { return m_kept->isKept(); }
    QString keptPath() const { return m_kept->path(); }
    // The window in front when the kept recording started; none when it is
    // unknown (a restart, a recording left by an earlier run).
    std::optional<ActiveWindow> keptWindow() const;
    // A recording is on its way into the data folder (a failure's, or the
    // one launch found); settled() returns once it is in place.
    bool isSettling() const { return m_copies > 0; }
    QCoro::Task<> settled();

    // `dictation`'s recording, made in front of `window`, waits for its text.
    void hold(quint64 dictation, const QString &recording, std::optional<ActiveWindow> window);
    // The kept recording, ready to be sent again: a header left stale (a
    // crash, a write error) is completed first. Empty, and the file gone,
    // when it holds no audio at all. Only once settled().
    QString recordingToRetry();
    // `dictation` sends the kept recording again: it waits for its text as a
    // new recording does, and stays kept until then.
    void holdForRetry(quint64 dictation);
    // Whether `dictation` has a recording waiting for its text.
    bool holds(quint64 dictation) const { return m_held && m_held->dictation == dictation; }

    // `dictation`'s text is delivered, or its transcription held no words:
    // its recording is deleted.
    void delivered(quint64 dictation);
    // `dictation` failed: its recording is kept for a retry, in place of the
    // one kept before, once its copy is whole. A retry's recording stays
    // where it is kept. Kept::No when there was nothing left to keep.
    QCoro::Task<Kept> failed(quint64 dictation);

    // An agent's utterance waits for its transcription; it goes with drop(),
    // or at the quit.
    void holdUtterance(const QString &recording);
    // A recording of either road that has served, or that holds nothing worth
    // keeping (too short, never heard, abandoned), is deleted now.
    void drop(const QString &recording);

    // The newest recording of a dictation that an earlier run left in
    // `folder`, long enough to be a dictation and not being written by
    // another running instance, with its header completed; empty when there
    // is none.
    static QString leftoverRecording(const QString &folder);

signals:
    void keptChanged(bool kept);
    // A copy into the data folder has ended, and what it kept is known.
    void copySettled();

private:
    struct Held
    {
        quint64 dictation = 0;
        QString file;
        std::optional<ActiveWindow> window;
        bool retry = false;
    };

    void keepAtQuit();
    QCoro::Task<Kept> keepLeftover(QString recording);
    // Locks the recordings this instance counts on, and those alone: the
    // one waiting for its text and the one kept for this session.
    void settleLocks();
    // Where `kept` put a recording made in front of `window`.
    void placed(Kept kept, std::optional<ActiveWindow> window);

    FailedRecording *m_kept;
    std::optional<Held> m_held;
    QSet<QString> m_utterances;
    // Copies into the data folder under way.
    int m_copies = 0;
    // The windows of the recording kept in the data folder and of the one
    // kept for this session only: each retry pastes where its own
    // dictation was meant to go.
    std::optional<ActiveWindow> m_dataFolderWindow;
    std::optional<ActiveWindow> m_sessionWindow;
    RecordingLock m_heldLock;
    RecordingLock m_sessionLock;
};
