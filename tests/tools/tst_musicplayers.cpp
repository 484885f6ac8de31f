/*
 * Checks the player side of the music tool against fake media players, registered on a private bus
 * that the test starts once. Every tool call goes through musicAnswer, which connects a fresh
 * player list, so the list sees the players present at that moment. It runs the play tool with a
 * library that always returns the same track and logs its queries. The checks then read back which
 * player got which command, which queries reached the library and what the launcher opened.
 */
#include "FakeMprisPlayer.h"
#include "platform/desktop/MprisPlayers.h"
#include "platform/personal/MusicLibrary.h"
#include "tools/MusicTool.h"
#include "PrivateBus.h"
#include "RecordingLauncher.h"
#include "TestRegistry.h"
#include "core/TextLanguage.h"
#include "ToolTestSupport.h"

#include <QTest>

#include <memory>
#include <vector>

namespace {

// A library that always finds the same track.
class OneTrackLibrary final : public MusicLibrary
{
public:
    // Given no track, every search finds nothing, which plays a folder without a match.
    explicit OneTrackLibrary(std::optional<MusicTrack> track)
        : m_track(std::move(track))
    {
    }

    QCoro::Task<std::optional<MusicTrack>> firstMatch(QString query) override
    {
        // Logged before answering, so a test can tell whether the tool searched at all and with
        // what exact text.
        m_queries << query;
        co_return m_track;
    }

    QStringList queries() const { return m_queries; }

private:
    std::optional<MusicTrack> m_track;
    QStringList m_queries;
};

// Its title and artist make the answer "Feeling Good — Nina Simone" whenever the player's own
// metadata is not used.
const MusicTrack kTrack{QStringLiteral("/music/Nina Simone/Feeling Good.flac"), QStringLiteral("Feeling Good"),
                        QStringLiteral("Nina Simone"), QStringLiteral("I Put a Spell on You")};

QString fileUri()
{
    // FullyEncoded turns the spaces in the path into %20, the form in which the fake player logs
    // the OpenUri argument.
    return QUrl::fromLocalFile(kTrack.path).toString(QUrl::FullyEncoded);
}

} // namespace

// The music tool's player side, against fake players on a bus of the test's own.
class TstMusicPlayers : public QObject
{
    Q_OBJECT

private:
    PrivateBus m_bus;
    // Never reset, so each fake gets a suffix not yet used on this shared bus, and players from
    // different tests or rows cannot clash.
    int m_players = 0;

    std::unique_ptr<FakeMprisPlayer> player(const QString &name, const QString &status)
    {
        // The first player ever made as "a" registers as "a1". The letter stays first, so the
        // suffix leaves the name order unchanged.
        auto fake = std::make_unique<FakeMprisPlayer>(name + QString::number(++m_players), status, m_bus.address());
        return fake;
    }

    QString musicAnswer(const char *json, MusicLibrary &library, RecordingLauncher &launcher)
    {
        MprisPlayers players(m_bus.connect(QStringLiteral("tool")));
        return answerOf(runMusicPlay(toolArguments(json), players, library, launcher));
    }

private slots:
    // The answers are checked in French, the tools' own language, whatever
    // the tests before these left.
    void init() { TextLanguage::setAppLanguage(QStringLiteral("fr")); }
    void cleanup() { TextLanguage::setAppLanguage(std::nullopt); }

    void initTestCase() { QVERIFY(m_bus.start()); }

    // Commands go to the player that is playing, else to the first by name.
    void commands_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QStringList>("statuses"); // of players "a", "b", "c" in name order
        // Index into the statuses of the one player that must get the single command; every other
        // player must get none.
        QTest::addColumn<int>("receiver");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        const QStringList pausedPlayingStopped{"Paused", "Playing", "Stopped"};
        // Of Paused, Playing and Stopped, the playing one at index 1 gets the command.
        QTest::newRow("pause the playing one") << QByteArray(R"({"action":"pause"})") << pausedPlayingStopped << 1
                                               << "Pause" << "Lecture en pause";
        QTest::newRow("PAUSE in capitals") << QByteArray(R"({"action":"PAUSE"})") << pausedPlayingStopped << 1
                                           << "Pause" << "Lecture en pause";
        // The query is ignored for next, and the library is never asked.
        QTest::newRow("next, query ignored") << QByteArray(R"({"action":"next","query":"jazz"})")
                                             << pausedPlayingStopped << 1 << "Next" << "Piste suivante";
        QTest::newRow("previous") << QByteArray(R"({"action":"previous"})") << pausedPlayingStopped << 1
                                  << "Previous" << "Piste précédente";
        // With nothing playing, "a" is chosen by name even though "b" registered before it.
        QTest::newRow("nothing playing: the first") << QByteArray(R"({"action":"play"})")
                                                    << QStringList{"Stopped", "Paused"} << 0 << "Play"
                                                    << "Lecture lancée";
        QTest::newRow("no action resumes") << QByteArray("{}") << QStringList{"Paused"} << 0 << "Play"
                                           << "Lecture lancée";
        // Stop and a non-text action both end up as Play.
        QTest::newRow("stop counts as play") << QByteArray(R"({"action":"stop"})") << QStringList{"Paused"} << 0
                                             << "Play" << "Lecture lancée";
        QTest::newRow("action of another type") << QByteArray(R"({"action":3})") << QStringList{"Paused"} << 0
                                                << "Play" << "Lecture lancée";
    }

    void commands()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(QStringList, statuses);
        QFETCH(int, receiver);
        QFETCH(QString, command);
        QFETCH(QString, answer);
        // Players "a", "b", "c", registered in reverse so that the bus's
        // order is not the name order.
        std::vector<std::unique_ptr<FakeMprisPlayer>> players(statuses.size());
        // Counting down registers "c" first and "a" last.
        for (int i = int(statuses.size()) - 1; i >= 0; --i) {
            players[i] = player(QString(QChar(u'a' + i)), statuses[i]);
            QVERIFY(players[i]->isRegistered());
        }
        OneTrackLibrary library(kTrack);
        RecordingLauncher launcher;

        QCOMPARE(musicAnswer(arguments.constData(), library, launcher), answer);
        for (int i = 0; i < int(players.size()); ++i)
            QCOMPARE(players[i]->commands(), i == receiver ? QStringList{command} : QStringList{});
        // Controlling a player never searches the library or opens anything.
        QVERIFY(library.queries().isEmpty());
        QVERIFY(launcher.urls().isEmpty());
    }

    void noPlayerToControl()
    {
        OneTrackLibrary library(kTrack);
        RecordingLauncher launcher;
        // With no player on the bus, neither a command nor a play without a query can go anywhere,
        // and the launcher is not used in their place.
        QCOMPARE(musicAnswer(R"({"action":"pause"})", library, launcher), QStringLiteral("Erreur"));
        QCOMPARE(musicAnswer(R"({"action":"play"})", library, launcher), QStringLiteral("Erreur"));
        QVERIFY(launcher.urls().isEmpty());
    }

    void playsTheMatchInThePlayer()
    {
        auto idle = player(QStringLiteral("a"), QStringLiteral("Stopped"));
        auto playing = player(QStringLiteral("b"), QStringLiteral("Playing"));
        // The playing player reports a title and two artists that differ from the file's tags. The
        // answer quotes the player's metadata, with the artists joined by a comma.
        playing->setOpenedTrack(QStringLiteral("Feeling Good (Remastered)"),
                                {QStringLiteral("Nina Simone"), QStringLiteral("Hal Mooney")});
        OneTrackLibrary library(kTrack);
        RecordingLauncher launcher;

        // The escaped JSON gives the query feeling "good", which reaches the library unchanged,
        // quotes included.
        QCOMPARE(musicAnswer("{\"query\":\"feeling \\\"good\\\"\"}", library, launcher),
                 QStringLiteral("Lecture lancée: Feeling Good (Remastered) — Nina Simone, Hal Mooney"));
        QCOMPARE(library.queries(), QStringList{QStringLiteral("feeling \"good\"")});
        QCOMPARE(playing->commands(), QStringList{QStringLiteral("OpenUri ") + fileUri()});
        // Only the playing player gets OpenUri; the stopped one gets nothing.
        QVERIFY(idle->commands().isEmpty());
        QVERIFY(launcher.urls().isEmpty());
    }

    // A player still naming its previous track, or naming none, is not
    // believed: the answer comes from the file's tags.
    void answersFromTheTagsWhenThePlayerIsBehind_data()
    {
        QTest::addColumn<QVariantMap>("metadata");
        QTest::newRow("previous track") << QVariantMap{{"xesam:url", "file:///music/other.ogg"},
                                                       {"xesam:title", "Other"},
                                                       {"xesam:artist", QStringList{"Someone"}}};
        QTest::newRow("nothing yet") << QVariantMap{};
    }

    void answersFromTheTagsWhenThePlayerIsBehind()
    {
        QFETCH(QVariantMap, metadata);
        auto fake = player(QStringLiteral("a"), QStringLiteral("Paused"));
        fake->setMetadata(metadata);
        OneTrackLibrary library(kTrack);
        RecordingLauncher launcher;
        // Either way the answer takes kTrack's title and artist, while OpenUri still goes to the
        // player.
        QCOMPARE(musicAnswer(R"({"action":"play","query":"nina"})", library, launcher),
                 QStringLiteral("Lecture lancée: Feeling Good — Nina Simone"));
        QCOMPARE(fake->commands(), QStringList{QStringLiteral("OpenUri ") + fileUri()});
    }

    void withoutPlayerTheDefaultApplicationOpensIt()
    {
        OneTrackLibrary library(kTrack);
        RecordingLauncher launcher;
        QCOMPARE(musicAnswer(R"({"query":"nina"})", library, launcher),
                 QStringLiteral("Lecture lancée: Feeling Good — Nina Simone"));
        // With no player, the file goes to the launcher as a local file URL, and the answer is the
        // same as when a player takes it.
        QCOMPARE(launcher.urls(), QList<QUrl>{QUrl::fromLocalFile(kTrack.path)});

        // When the launcher reports failure, the answer is the plain no-result one, without the
        // query.
        launcher.setSucceeds(false);
        QCOMPARE(musicAnswer(R"({"query":"nina"})", library, launcher), QStringLiteral("Aucun résultat"));
    }

    void nothingMatches()
    {
        auto fake = player(QStringLiteral("a"), QStringLiteral("Playing"));
        OneTrackLibrary library(std::nullopt);
        RecordingLauncher launcher;
        // With no match, the query is echoed after the colon and the playing player receives
        // nothing.
        QCOMPARE(musicAnswer(R"({"query":"Zz Top"})", library, launcher), QStringLiteral("Aucun résultat: Zz Top"));
        QVERIFY(fake->commands().isEmpty());
        QVERIFY(launcher.urls().isEmpty());
    }
};

TARNEL_TEST(TstMusicPlayers)
#include "tst_musicplayers.moc"
