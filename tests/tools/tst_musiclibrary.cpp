#include "AwaitTask.h"
#include "FakeMprisPlayer.h"
#include "platform/desktop/MprisPlayers.h"
#include "platform/personal/MusicLibrary.h"
#include "tools/MusicTool.h"
#include "PrivateBus.h"
#include "RecordingLauncher.h"
#include "TestRegistry.h"
#include "TimedRelease.h"
#include "core/TextLanguage.h"
#include "ToolTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

struct Tags
{
    QString title;
    QString artist;
    QString album;
};

TagLib::String tagText(const QString &text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

// A short silent audio file at `relativePath` under `root`, in the format its
// extension names, with `tags` written into it unless they are all empty.
bool makeTrack(const QString &root, const QString &relativePath, const Tags &tags = {})
{
    const QString path = root + QLatin1Char('/') + relativePath;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QProcess sox;
    sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                                      QStringLiteral("-c"), QStringLiteral("1"), path, QStringLiteral("trim"),
                                      QStringLiteral("0"), QStringLiteral("0.05")});
    if (!sox.waitForFinished() || sox.exitStatus() != QProcess::NormalExit || sox.exitCode() != 0)
        return false;
    if (tags.title.isEmpty() && tags.artist.isEmpty() && tags.album.isEmpty())
        return true;
    TagLib::FileRef file(QFile::encodeName(path).constData());
    if (file.isNull() || !file.tag())
        return false;
    file.tag()->setTitle(tagText(tags.title));
    file.tag()->setArtist(tagText(tags.artist));
    file.tag()->setAlbum(tagText(tags.album));
    return file.save();
}

} // namespace

// The index of the music folder, on real tagged files made here.
class TstMusicLibrary : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_music;

private slots:
    // The answers are checked in French, the tools' own language, whatever
    // the tests before these left.
    void init() { TextLanguage::setAppLanguage(QStringLiteral("fr")); }
    void cleanup() { TextLanguage::setAppLanguage(std::nullopt); }

    void initTestCase()
    {
        QVERIFY(m_music.isValid());
        const QString root = m_music.path();
        QVERIFY(makeTrack(root, QStringLiteral("Albums/Miles Davis/01 So What.flac"),
                          {QStringLiteral("So What"), QStringLiteral("Miles Davis"), QStringLiteral("Kind of Blue")}));
        QVERIFY(makeTrack(root, QStringLiteral("Albums/Nina Simone/Feeling Good.ogg"),
                          {QStringLiteral("Feeling Good"), QStringLiteral("Nina Simone"),
                           QStringLiteral("I Put a Spell on You")}));
        QVERIFY(makeTrack(root, QStringLiteral("Singles/Sous le ciel.wav"),
                          {QStringLiteral("Café Été"), QStringLiteral("Zaz"), QString()}));
        QVERIFY(makeTrack(root, QStringLiteral("Singles/untagged song.wav")));
        // Words that match, in files that are no music.
        QFile notes(root + QStringLiteral("/Singles/So What lyrics.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("So What, Miles Davis, Kind of Blue");
        notes.close();
    }

    void firstMatch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("title"); // empty: nothing found
        QTest::addColumn<QString>("file");
        QTest::newRow("title, any case") << "so WHAT" << "So What" << "Albums/Miles Davis/01 So What.flac";
        QTest::newRow("artist") << "simone" << "Feeling Good" << "Albums/Nina Simone/Feeling Good.ogg";
        QTest::newRow("album") << "spell on" << "Feeling Good" << "Albums/Nina Simone/Feeling Good.ogg";
        QTest::newRow("accented, other case") << "CAFÉ" << "Café Été" << "Singles/Sous le ciel.wav";
        QTest::newRow("file name stands for a missing title") << "untagged" << "untagged song"
                                                              << "Singles/untagged song.wav";
        QTest::newRow("several: the first by path") << "a" << "So What" << "Albums/Miles Davis/01 So What.flac";
        QTest::newRow("text file ignored") << "lyrics" << "" << "";
        QTest::newRow("a double quote") << "So \"What\"" << "" << "";
        QTest::newRow("no match") << "Beethoven" << "" << "";
    }

    void firstMatch()
    {
        QFETCH(QString, query);
        QFETCH(QString, title);
        QFETCH(QString, file);
        MusicFolderLibrary library(m_music.path());
        const TaskOutcome<std::optional<MusicTrack>> found = awaitTask(library.firstMatch(query));
        QVERIFY(!found.error);
        QCOMPARE(found.value->has_value(), !title.isEmpty());
        if (!title.isEmpty()) {
            QCOMPARE((*found.value)->title, title);
            QCOMPARE((*found.value)->path, m_music.filePath(file));
        }
    }

    void missingFolderHasNothing()
    {
        MusicFolderLibrary library(m_music.filePath(QStringLiteral("no such folder")));
        QVERIFY(!awaitTask(library.firstMatch(QStringLiteral("a"))).value->has_value());
        MusicFolderLibrary unnamed{QString()};
        QVERIFY(!awaitTask(unnamed.firstMatch(QStringLiteral("a"))).value->has_value());
    }

    // The folder is read at the first search only; later ones use that index.
    void indexedOncePerRun()
    {
        QTemporaryDir folder;
        QVERIFY(makeTrack(folder.path(), QStringLiteral("first.flac"), {QStringLiteral("First"), {}, {}}));
        MusicFolderLibrary library(folder.path());
        QCoro::Task<std::optional<MusicTrack>> early = library.firstMatch(QStringLiteral("first"));
        QCoro::Task<std::optional<MusicTrack>> together = library.firstMatch(QStringLiteral("first"));
        QVERIFY(awaitTask(std::move(early)).value->has_value());
        QVERIFY(awaitTask(std::move(together)).value->has_value());

        QVERIFY(makeTrack(folder.path(), QStringLiteral("second.flac"), {QStringLiteral("Second"), {}, {}}));
        QVERIFY(!awaitTask(library.firstMatch(QStringLiteral("second"))).value->has_value());
        MusicFolderLibrary nextRun(folder.path());
        QVERIFY(awaitTask(nextRun.firstMatch(QStringLiteral("second"))).value->has_value());
    }

    // A file whose reading never answers (a network share that hangs; here
    // a terminal nobody types into) holds the folder's reading. The library
    // goes all the same, after a moment: the quit is not held by it. The
    // search under way still answers once the file gives up, from the
    // reading it was left.
    void goesWhileTheFolderHangs()
    {
        QTemporaryDir folder;
        QVERIFY(makeTrack(folder.path(), QStringLiteral("Found.flac"), {QStringLiteral("Found"), {}, {}}));
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(terminal >= 0);
        // Closed by the release below, which the hanging reading waits for.
        TimedRelease release(std::chrono::seconds(20), [terminal] { ::close(terminal); });
        QVERIFY(grantpt(terminal) == 0 && unlockpt(terminal) == 0);
        QVERIFY(QFile::link(QString::fromLocal8Bit(ptsname(terminal)), folder.filePath(QStringLiteral("Hangs.mp3"))));

        auto library = std::make_unique<MusicFolderLibrary>(folder.path());
        const auto found = std::make_shared<std::optional<std::optional<MusicTrack>>>();
        [](QCoro::Task<std::optional<MusicTrack>> task,
           std::shared_ptr<std::optional<std::optional<MusicTrack>>> answer) -> QCoro::Task<void> {
            *answer = co_await std::move(task);
        }(library->firstMatch(QStringLiteral("found")), found);
        // A library that waited for the reading would go only once the
        // release frees it, long after the check below.
        QElapsedTimer ending;
        ending.start();
        library.reset();
        const qint64 took = ending.elapsed();
        QVERIFY2(took < 10000, qPrintable(QStringLiteral("the library's end took %1 ms").arg(took)));

        release.now();
        QTRY_VERIFY(found->has_value());
        QVERIFY(found->value().has_value());
        QCOMPARE(found->value()->path, folder.filePath(QStringLiteral("Found.flac")));
    }

    // From the model's words to the player: the tool finds the file in the
    // folder and hands it to the player that runs.
    void playsASongFromTheFolder()
    {
        PrivateBus bus;
        QVERIFY(bus.start());
        FakeMprisPlayer player(QStringLiteral("library"), QStringLiteral("Paused"), bus.address());
        QVERIFY(player.isRegistered());
        MprisPlayers players(bus.connect(QStringLiteral("tool")));
        MusicFolderLibrary library(m_music.path());
        RecordingLauncher launcher;

        const QString answer = answerOf(
            runMusicPlay(toolArguments(R"({"action":"play","query":"Kind of Blue"})"), players, library, launcher));
        QCOMPARE(answer, QStringLiteral("Lecture lancée: So What — Miles Davis"));
        const QUrl file = QUrl::fromLocalFile(m_music.filePath(QStringLiteral("Albums/Miles Davis/01 So What.flac")));
        QCOMPARE(player.commands(), QStringList{QStringLiteral("OpenUri ") + file.toString(QUrl::FullyEncoded)});
    }
};

TARNEL_TEST(TstMusicLibrary)
#include "tst_musiclibrary.moc"
