/*
 * Tests that MediaKeys pauses only the MPRIS players whose status is Playing and later resumes
 * those same players. Each FakeMprisPlayer registers on the bus under its own suffix and records
 * the commands it receives. pausePlaying returns a PausedMedia; the tests wait for its settled
 * signal before reading which players it paused, and for finished after resume before checking
 * that Play was sent.
 */
#include "FakeMprisPlayer.h"
#include "platform/desktop/MediaKeys.h"
#include "TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

QString nextSuffix()
{
    // The counter runs across all tests, so every fake player gets a bus name not used before,
    // even when two players sit in one row.
    static int count = 0;
    return QStringLiteral("keys%1").arg(++count);
}

} // namespace

class TstMediaKeys : public QObject
{
    Q_OBJECT

private slots:
    void pausesAndResumesOnlyPlayingPlayers_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::newRow("one playing") << QStringList{QStringLiteral("Playing")};
        QTest::newRow("paused and stopped are left alone")
            << QStringList{QStringLiteral("Playing"), QStringLiteral("Paused"), QStringLiteral("Stopped")};
        QTest::newRow("nothing playing") << QStringList{QStringLiteral("Paused"), QStringLiteral("Stopped")};
        QTest::newRow("two playing") << QStringList{QStringLiteral("Playing"), QStringLiteral("Playing")};
    }

    void pausesAndResumesOnlyPlayingPlayers()
    {
        QFETCH(QStringList, statuses);
        std::vector<std::unique_ptr<FakeMprisPlayer>> players;
        for (const QString &status : statuses) {
            players.push_back(std::make_unique<FakeMprisPlayer>(nextSuffix(), status));
            QVERIFY(players.back()->isRegistered());
        }

        MediaKeys keys;
        PausedMedia *paused = keys.pausePlaying();
        QSignalSpy settled(paused, &PausedMedia::settled);
        QVERIFY(settled.wait());
        for (size_t i = 0; i < players.size(); ++i) {
            const bool wasPlaying = statuses[int(i)] == QLatin1String("Playing");
            QCOMPARE(paused->players().contains(players[i]->busName()), wasPlaying);
            // Players that were paused or stopped receive no command at all.
            QCOMPARE(players[i]->commands(), wasPlaying ? QStringList{QStringLiteral("Pause")} : QStringList{});
        }

        QSignalSpy finished(paused, &PausedMedia::finished);
        paused->resume();
        // finished may already have been emitted during resume itself, so the count is checked
        // before waiting; a wait alone would miss a signal already sent.
        QVERIFY(finished.count() == 1 || finished.wait());
        for (size_t i = 0; i < players.size(); ++i) {
            const bool wasPlaying = statuses[int(i)] == QLatin1String("Playing");
            QCOMPARE(players[i]->commands(),
                     wasPlaying ? (QStringList{QStringLiteral("Pause"), QStringLiteral("Play")}) : QStringList{});
            // Each player ends in the status it started in.
            QCOMPARE(players[i]->playbackStatus(), statuses[int(i)]);
        }
    }

    void resumeBeforeThePauseIsAnswered()
    {
        FakeMprisPlayer player(nextSuffix(), QStringLiteral("Playing"));
        QVERIFY(player.isRegistered());
        MediaKeys keys;
        PausedMedia *paused = keys.pausePlaying();
        QSignalSpy finished(paused, &PausedMedia::finished);
        // The recording stops before any player has even been asked.
        paused->resume();
        QVERIFY(finished.wait());
        QCOMPARE(player.commands(), (QStringList{QStringLiteral("Pause"), QStringLiteral("Play")}));
        QCOMPARE(player.playbackStatus(), QStringLiteral("Playing"));
    }
};

TARNEL_TEST(TstMediaKeys)
#include "tst_mediakeys.moc"
