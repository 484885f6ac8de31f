#include "platform/personal/MusicLibrary.h"

#include "platform/WorkersAtEnd.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPromise>
#include <QSet>
#include <QStandardPaths>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcMusicLibrary, "tarnel.platform.music", QtInfoMsg)

namespace {

QString fromTagLib(const TagLib::String &text)
{
    return QString::fromUtf8(text.toCString(true)).trimmed();
}

// The file names TagLib can read, lower case and without the dot.
QSet<QString> audioExtensions()
{
    QSet<QString> extensions;
    const TagLib::StringList known = TagLib::FileRef::defaultFileExtensions();
    for (const TagLib::String &extension : known)
        extensions.insert(fromTagLib(extension).toLower());
    return extensions;
}

bool matches(const MusicTrack &track, const QString &query)
{
    return track.title.contains(query, Qt::CaseInsensitive) || track.artist.contains(query, Qt::CaseInsensitive)
        || track.album.contains(query, Qt::CaseInsensitive);
}

std::optional<MusicTrack> firstIn(const QList<MusicTrack> &tracks, const QString &query)
{
    const auto found = std::find_if(tracks.cbegin(), tracks.cend(),
                                    [&query](const MusicTrack &track) { return matches(track, query); });
    if (found == tracks.cend())
        return std::nullopt;
    return *found;
}

QFuture<QList<MusicTrack>> startIndexing(QThreadPool &workers, const QString &folder)
{
    auto promise = std::make_shared<QPromise<QList<MusicTrack>>>();
    QFuture<QList<MusicTrack>> future = promise->future();
    promise->start();
    workers.start([promise, folder] {
        promise->addResult(MusicFolderLibrary::readFolder(folder));
        promise->finish();
    });
    return future;
}

// Going through a large library takes a moment; it is done off the main
// thread too.
QFuture<std::optional<MusicTrack>> startMatching(QThreadPool &workers, const QList<MusicTrack> &tracks,
                                                 const QString &query)
{
    auto promise = std::make_shared<QPromise<std::optional<MusicTrack>>>();
    QFuture<std::optional<MusicTrack>> future = promise->future();
    promise->start();
    workers.start([promise, tracks, query] {
        promise->addResult(firstIn(tracks, query));
        promise->finish();
    });
    return future;
}

} // namespace

MusicFolderLibrary::MusicFolderLibrary(QString folder)
    : m_folder(std::move(folder))
    , m_workers(std::make_shared<QThreadPool>())
{
}

namespace {

// How long the library's end waits for its work. A local folder's tags are
// read soon enough; a network folder that does not answer would hold the
// quit for good.
constexpr std::chrono::milliseconds kWorkEndWait{1000};

} // namespace

MusicFolderLibrary::~MusicFolderLibrary()
{
    // The reading left running holds only its own copies and its promise,
    // and a search still awaiting it co-owns the pool.
    if (!releaseWorkers(std::move(m_workers), kWorkEndWait))
        qCWarning(lcMusicLibrary) << "the music folder is still being read; the reading is left to end alone";
}

QString MusicFolderLibrary::userMusicFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
}

QList<MusicTrack> MusicFolderLibrary::readFolder(const QString &folder)
{
    QList<MusicTrack> tracks;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        qCInfo(lcMusicLibrary) << "no music folder to index";
        return tracks;
    }
    const QSet<QString> extensions = audioExtensions();
    // Linked folders are not followed: a link back up would never end.
    QDirIterator files(folder, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        if (!extensions.contains(file.suffix().toLower()))
            continue;
        const QByteArray path = QFile::encodeName(file.absoluteFilePath());
        // Only the tags are needed: the audio properties would mean reading
        // much more of every file.
        const TagLib::FileRef reference(path.constData(), false);
        if (reference.isNull() || !reference.tag())
            continue;
        const TagLib::Tag *tag = reference.tag();
        MusicTrack track{file.absoluteFilePath(), fromTagLib(tag->title()), fromTagLib(tag->artist()),
                         fromTagLib(tag->album())};
        if (track.title.isEmpty())
            track.title = file.completeBaseName();
        tracks.append(std::move(track));
    }
    std::sort(tracks.begin(), tracks.end(),
              [](const MusicTrack &a, const MusicTrack &b) { return a.path < b.path; });
    qCInfo(lcMusicLibrary) << "music folder indexed:" << tracks.size() << "tracks";
    return tracks;
}

QCoro::Task<std::optional<MusicTrack>> MusicFolderLibrary::firstMatch(QString query)
{
    if (!m_index) {
        qCDebug(lcMusicLibrary) << "indexing the music folder";
        m_index = startIndexing(*m_workers, m_folder);
    }
    // Nothing of this object is used after the first wait.
    const std::shared_ptr<QThreadPool> workers = m_workers;
    QFuture<QList<MusicTrack>> index = *m_index;
    const QList<MusicTrack> tracks = co_await index;
    QFuture<std::optional<MusicTrack>> matching = startMatching(*workers, tracks, query);
    const std::optional<MusicTrack> found = co_await matching;
    co_return found;
}
