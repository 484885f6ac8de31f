#pragma once

#include "dictation/FailedRecording.h"
#include "dictation/RecordingLock.h"
#include "platform/x11/ActiveWindow.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The one owner of a dictation's recording, from the stop of the recording
// to the delivery of its text. Its rule: the speech of a dictation is
// deleted only once its text is delivered (on the clipboard, pasted or
// offered), and the newest speech is never replaced by an older one. A
// failure, the quit of the app or a crash keeps the speech for a retry;
// the retry sends it with the window it was meant for.
//
// The kept recording itself lives in a FailedRecording. Main thread only.
class SpeechKeeper : public QObject
{
    Q_OBJECT
public:
    using Kept = FailedRecording::Kept;

    // Keeps a failed dictation's recording in `folder`; Tarnel's data folder
    // when empty.
    explicit SpeechKeeper(const QString &folder = QString(), QObject *parent = nullptr);
    // The quit: a recording still waiting for its text is kept for a retry,
    // its failure's copy finished first; none is ever put over a newer one.
    ~SpeechKeeper() override;

    // A failed dictation's recording waits for a retry.
    bool hasKept() const { return m_kept->isKept(); }
    QString keptPath() const { return m_kept->path(); }
    // The window in front when the kept recording started; none when it is
    // unknown (a restart, a recording left by an earlier run).
    std::optional<ActiveWindow> keptWindow() const;

    // `dictation`'s recording, made in front of `window`, waits for its text.
    void hold(quint64 dictation, const QString &recording, std::optional<ActiveWindow> window);
    // The kept recording, ready to be sent again: a header left stale (a
    // crash, a write error) is completed first. Empty, and the file gone,
    // when it holds no audio at all.
    QString recordingToRetry();
    // `dictation` sends the kept recording again: it waits for its text as a
    // new recording does, and stays kept until then.
    void holdForRetry(quint64 dictation);
    // Whether `dictation` has a recording waiting for its text.
    bool holds(quint64 dictation) const { return m_held && m_held->dictation == dictation; }

    // `dictation`'s text is delivered, or its transcription held no words:
    // its recording is deleted.
    void delivered(quint64 dictation);
    // A recording too short to be a dictation is deleted at once.
    void drop(const QString &recording);
    // `dictation` failed: its recording is kept for a retry, in place of the
    // one kept before, once its copy is whole. A retry's recording stays
    // where it is kept. Kept::No when there was nothing left to keep.
    QCoro::Task<Kept> failed(quint64 dictation);
    // Keeps `recording`, left in the temporary folder by an earlier run that
    // ended before its dictation did.
    QCoro::Task<Kept> keepLeftover(QString recording);

    // The newest recording an earlier run left in `folder`, long enough to
    // be a dictation and not being written by another running instance,
    // with its header completed; empty when there is none.
    static QString leftoverRecording(const QString &folder);

signals:
    void keptChanged(bool kept);

private:
    struct Held
    {
        quint64 dictation = 0;
        QString file;
        std::optional<ActiveWindow> window;
        bool retry = false;
    };

    void keepAtQuit();
    // Locks the recordings this instance counts on, and those alone: the
    // one waiting for its text and the one kept for this session.
    void settleLocks();
    // Where `kept` put a recording made in front of `window`.
    void placed(Kept kept, std::optional<ActiveWindow> window);

    FailedRecording *m_kept;
    std::optional<Held> m_held;
    // The windows of the recording kept in the data folder and of the one
    // kept for this session only: each retry pastes where its own
    // dictation was meant to go.
    std::optional<ActiveWindow> m_dataFolderWindow;
    std::optional<ActiveWindow> m_sessionWindow;
    RecordingLock m_heldLock;
    RecordingLock m_sessionLock;
};
