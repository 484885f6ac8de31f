#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

// The one recording whose dictation failed (no network, no key, a full
// disk...), kept in Tarnel's data folder, readable by its owner only, so
// that the user's speech survives the failure, a restart included, and can
// be sent again. The temporary folder that recordings are made in is
// emptied at launch, hence the move. Main thread only.
class FailedRecording : public QObject
{
    Q_OBJECT
public:
    // Keeps its file in `folder`; Tarnel's data folder when empty.
    explicit FailedRecording(const QString &folder = QString(), QObject *parent = nullptr);
    // Waits for a move still under way: the recording is in place, or gone,
    // once this returns.
    ~FailedRecording() override;

    QString path() const { return m_path; }
    bool isKept() const { return m_kept; }

    // Moves `recording` here, in place of the one kept before. The work is
    // done off the main thread; true once the file is kept. When it cannot
    // be kept, the recording and the one kept before are deleted: a retry
    // must not send an older dictation in place of this one.
    QCoro::Task<bool> keep(QString recording);
    // Deletes the kept recording.
    void discard();

signals:
    void keptChanged(bool kept);

private:
    void setKept(bool kept);

    QString m_path;
    bool m_kept = false;
    QThreadPool m_worker; // moves the recordings off the main thread
};
