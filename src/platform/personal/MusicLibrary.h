#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QThreadPool;

// One audio file of the user's music, with the tags it carries.
struct MusicTrack
{
    QString path; // absolute
    // The title tag, or the file's name without its extension when the tag is
    // empty, as music players name untagged files.
    QString title;
    QString artist;
    QString album;
};

// The user's music, searched by words.
class MusicLibrary
{
public:
    virtual ~MusicLibrary() = default;

    // The first track, in the library's order, whose title, artist or album
    // contains `query`, letter case aside. None when nothing matches (an
    // empty or missing music folder matches nothing).
    virtual QCoro::Task<std::optional<MusicTrack>> firstMatch(QString query) = 0;

};

// The audio files of one folder and its subfolders, read with TagLib. The
// folder is read once, on a worker thread, when the first search comes; the
// searches of the run then use that index, so files added later are seen at
// the next start. Tracks are in the order of their paths. The work runs on a
// pool of the library's own, which it waits for a moment when it goes: a
// folder that does not answer (a network share) does not hold the quit, and
// a search under way still answers once the folder is read. Call from the
// main thread.
class MusicFolderLibrary final : public MusicLibrary
{
public:
    explicit MusicFolderLibrary(QString folder);
    ~MusicFolderLibrary() override;

    // The desktop's music folder (XDG_MUSIC_DIR, else ~/Music).
    static QString userMusicFolder();

    QCoro::Task<std::optional<MusicTrack>> firstMatch(QString query) override;

    // Every track of `folder`, sorted by path. Blocking: worker threads only.
    static QList<MusicTrack> readFolder(const QString &folder);

private:
    QString m_folder;
    // Shared with the searches under way, which may go on past the library.
    std::shared_ptr<QThreadPool> m_workers;
    std::optional<QFuture<QList<MusicTrack>>> m_index;
};
