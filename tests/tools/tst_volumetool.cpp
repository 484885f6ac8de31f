/*
 * Checks the volume tool against a RecordingProcessRunner, which answers each program by name with
 * a preset ProcessResult and records each command line it is asked to run. The tool first tries
 * wpctl on the PipeWire default sink. When wpctl is not found or exits with an error, it falls
 * back to pactl on the PulseAudio default sink. If both fail, it reports an error that names the
 * tool that failed. The rows also pin how the action and level arguments are read.
 */
#include "RecordingProcessRunner.h"
#include "TestRegistry.h"
#include "ToolTestSupport.h"
#include "tools/VolumeTool.h"

#include <QTest>

class VolumeToolTest : public QObject
{
    Q_OBJECT

private slots:
    // Actions are matched in any case. Mute and unmute ignore any level given, and any other
    // action, such as "up", sets the level.
    void withPipeWire_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        // The level appears as a percentage both in the wpctl command and in the answer.
        QTest::newRow("level") << QByteArray("{\"level\":30}") << "wpctl set-volume @DEFAULT_AUDIO_SINK@ 30%"
                               << "Volume réglé à 30%";
        // Without a level the tool uses 50%.
        QTest::newRow("no level") << QByteArray("{}") << "wpctl set-volume @DEFAULT_AUDIO_SINK@ 50%"
                                  << "Volume réglé à 50%";
        QTest::newRow("fractional level") << QByteArray("{\"level\":50.5}")
                                          << "wpctl set-volume @DEFAULT_AUDIO_SINK@ 50%" << "Volume réglé à 50%";
        // A level given as text is not read as a number, so the result is 50%, as with no level.
        QTest::newRow("level as text") << QByteArray("{\"level\":\"80\"}")
                                       << "wpctl set-volume @DEFAULT_AUDIO_SINK@ 50%" << "Volume réglé à 50%";
        // 150 is clamped to 100 and -20 to 0, but 1e12 gives 50 rather than 100, so a value that
        // large is not clamped the way 150 is.
        QTest::newRow("above 100 is clamped") << QByteArray("{\"action\":\"set\",\"level\":150}")
                                              << "wpctl set-volume @DEFAULT_AUDIO_SINK@ 100%"
                                              << "Volume réglé à 100%";
        QTest::newRow("below 0 is clamped") << QByteArray("{\"level\":-20}")
                                            << "wpctl set-volume @DEFAULT_AUDIO_SINK@ 0%" << "Volume réglé à 0%";
        QTest::newRow("huge") << QByteArray("{\"level\":1e12}") << "wpctl set-volume @DEFAULT_AUDIO_SINK@ 50%"
                              << "Volume réglé à 50%";
        QTest::newRow("mute") << QByteArray("{\"action\":\"mute\",\"level\":10}")
                              << "wpctl set-mute @DEFAULT_AUDIO_SINK@ 1" << "Son coupé";
        QTest::newRow("MUTE") << QByteArray("{\"action\":\"MUTE\"}") << "wpctl set-mute @DEFAULT_AUDIO_SINK@ 1"
                              << "Son coupé";
        QTest::newRow("unmute") << QByteArray("{\"action\":\"unmute\"}") << "wpctl set-mute @DEFAULT_AUDIO_SINK@ 0"
                                << "Son réactivé";
        QTest::newRow("another action sets the level") << QByteArray("{\"action\":\"up\",\"level\":70}")
                                                       << "wpctl set-volume @DEFAULT_AUDIO_SINK@ 70%"
                                                       << "Volume réglé à 70%";
    }

    void withPipeWire()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(QString, command);
        QFETCH(QString, answer);
        RecordingProcessRunner runner;
        // Only wpctl is given an answer, exit status 0, and success there means pactl is never
        // tried, so exactly one command line is expected.
        runner.answer(QStringLiteral("wpctl"), RecordingProcessRunner::finished(0));
        QCOMPARE(answerOf(runSystemVolume(toolArguments(arguments), runner)), answer);
        QCOMPARE(runner.commandLines(), QStringList{command});
    }

    void withPulseAudio_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("command");
        QTest::newRow("level") << QByteArray("{\"level\":30}") << "pactl set-sink-volume @DEFAULT_SINK@ 30%";
        QTest::newRow("mute") << QByteArray("{\"action\":\"mute\"}") << "pactl set-sink-mute @DEFAULT_SINK@ 1";
        QTest::newRow("unmute") << QByteArray("{\"action\":\"unmute\"}") << "pactl set-sink-mute @DEFAULT_SINK@ 0";
    }

    // Each row runs twice, once with wpctl not found and once with wpctl exiting 1, to show that
    // both failures lead on to pactl.
    void withPulseAudio()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(QString, command);
        // wpctl is missing, or installed with no PipeWire to talk to.
        for (const ProcessResult &wpctl : {RecordingProcessRunner::notFound(QStringLiteral("wpctl")),
                                           RecordingProcessRunner::finished(1, "Could not connect to PipeWire\n")}) {
            RecordingProcessRunner runner;
            runner.answer(QStringLiteral("wpctl"), wpctl);
            runner.answer(QStringLiteral("pactl"), RecordingProcessRunner::finished(0));
            // Only the absence of the error prefix is checked here; the exact answers are pinned
            // in withPipeWire.
            QVERIFY(!answerOf(runSystemVolume(toolArguments(arguments), runner)).startsWith(QLatin1String("Erreur")));
            // Two command lines are expected, the wpctl attempt and then pactl, so a wpctl that is
            // not found is still recorded as tried.
            QCOMPARE(runner.commandLines().size(), 2);
            QCOMPARE(runner.commandLines().last(), command);
        }
    }

    // The error takes the message of the tool that failed, without its trailing newline, or its
    // exit status when it printed nothing. When wpctl fails and pactl is then not found, the wpctl
    // message is the one kept.
    void failures_data()
    {
        QTest::addColumn<ProcessResult>("wpctl");
        QTest::addColumn<ProcessResult>("pactl");
        QTest::addColumn<QString>("answer");
        // With neither program present, the answer is a fixed message naming both.
        QTest::newRow("neither installed")
            << RecordingProcessRunner::notFound(QStringLiteral("wpctl")) << RecordingProcessRunner::notFound(QStringLiteral("pactl"))
            << "Erreur volume: no volume control found (wpctl, pactl)";
        QTest::newRow("pactl fails")
            << RecordingProcessRunner::notFound(QStringLiteral("wpctl"))
            << RecordingProcessRunner::finished(1, "Connection failure: Connection refused\n")
            << "Erreur volume: pactl: Connection failure: Connection refused";
        QTest::newRow("wpctl fails, no pactl")
            << RecordingProcessRunner::finished(1, "Could not connect to PipeWire\n")
            << RecordingProcessRunner::notFound(QStringLiteral("pactl"))
            << "Erreur volume: wpctl: Could not connect to PipeWire";
        QTest::newRow("silent failure") << RecordingProcessRunner::notFound(QStringLiteral("wpctl"))
                                        << RecordingProcessRunner::finished(3)
                                        << "Erreur volume: pactl: exit status 3";
    }

    void failures()
    {
        QFETCH(ProcessResult, wpctl);
        QFETCH(ProcessResult, pactl);
        QFETCH(QString, answer);
        RecordingProcessRunner runner;
        runner.answer(QStringLiteral("wpctl"), wpctl);
        runner.answer(QStringLiteral("pactl"), pactl);
        // The level is fixed at 40; only the process results change from row to row.
        QCOMPARE(answerOf(runSystemVolume(toolArguments("{\"level\":40}"), runner)), answer);
    }
};

TARNEL_TEST(VolumeToolTest)

#include "tst_volumetool.moc"
