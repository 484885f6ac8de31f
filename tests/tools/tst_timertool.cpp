/*
 * Checks the timer tool by running runSystemSetTimer on JSON arguments, comparing its French
 * answer, then moving a ManualScheduler's clock to see when the alerts fire. RecordingTimerAlerts
 * stands in for the desktop alerts and keeps each notify and speak call as a string, in call
 * order, so the tests can check both the wording and the order. The data rows accept durations
 * from just above zero up to 480 minutes. A refused duration leaves nothing scheduled on the
 * clock.
 */
#include "ManualScheduler.h"
#include "TestRegistry.h"
#include "tools/TimerTool.h"
#include "ToolTestSupport.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Records what ended timers show and say, in order.
class RecordingTimerAlerts final : public TimerAlerts
{
public:
    // Each call adds one entry, so one timer that ends adds exactly two entries: a notification,
    // then speech. durations() counts on this.
    void notify(const QString &title, const QString &body) override { events << QStringLiteral("notify %1 | %2").arg(title, body); }
    void speak(const QString &text) override { events << QStringLiteral("speak %1").arg(text); }

    // Every timer in a test writes to this list and it is never cleared, so later checks index
    // past the entries of earlier timers.
    QStringList events;
};

} // namespace

class TimerToolTest : public QObject
{
    Q_OBJECT

private slots:
    // The answer shows whole minutes rounded down, while the timer fires after the exact seconds.
    // For example, 90 s shows 1 min but fires at 90000 ms, and 1.5 s shows 0 min but fires at 1500
    // ms. A label that is not a string falls back to the default label.
    void durations_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qint64>("firesAfterMs"); // 0: refused, never fires
        const QString invalid = QStringLiteral("Durée invalide (1-480 minutes)");
        QTest::newRow("300 s") << QByteArray("{\"seconds\":300}") << "Minuteur lancé: 5 min — Minuteur Tarnel"
                               << qint64(300000);
        QTest::newRow("90 s shows 1 min") << QByteArray("{\"seconds\":90,\"label\":\"Thé\"}")
                                          << "Minuteur lancé: 1 min — Thé" << qint64(90000);
        QTest::newRow("30 s shows 0 min") << QByteArray("{\"seconds\":30}")
                                          << "Minuteur lancé: 0 min — Minuteur Tarnel" << qint64(30000);
        QTest::newRow("fractions are kept") << QByteArray("{\"seconds\":1.5}")
                                            << "Minuteur lancé: 0 min — Minuteur Tarnel" << qint64(1500);
        QTest::newRow("8 hours") << QByteArray("{\"seconds\":28800}")
                                 << "Minuteur lancé: 480 min — Minuteur Tarnel" << qint64(28800000);
        QTest::newRow("label of another type") << QByteArray("{\"seconds\":60,\"label\":5}")
                                               << "Minuteur lancé: 1 min — Minuteur Tarnel" << qint64(60000);
        // 28800 s is exactly 480 minutes and is accepted; half a second more is refused, as are
        // zero, negatives, a number given as text, and missing seconds.
        QTest::newRow("past 8 hours") << QByteArray("{\"seconds\":28800.5}") << invalid << qint64(0);
        QTest::newRow("zero") << QByteArray("{\"seconds\":0}") << invalid << qint64(0);
        QTest::newRow("negative") << QByteArray("{\"seconds\":-5}") << invalid << qint64(0);
        QTest::newRow("a numeric string") << QByteArray("{\"seconds\":\"300\"}") << invalid << qint64(0);
        QTest::newRow("missing") << QByteArray("{\"label\":\"x\"}") << invalid << qint64(0);
    }

    void durations()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(QString, answer);
        QFETCH(qint64, firesAfterMs);
        ManualScheduler scheduler;
        RecordingTimerAlerts alerts;
        QCOMPARE(answerOf(runSystemSetTimer(toolArguments(arguments), scheduler, alerts)), answer);
        // A refused duration must leave no pending task on the scheduler.
        if (firesAfterMs == 0) {
            QCOMPARE(scheduler.pendingCount(), 0);
            return;
        }
        // Moving one millisecond short of the due time must fire nothing, and the last millisecond
        // must bring both alerts. For example, 90000 ms is advanced as 89999 ms and then 1 ms.
        scheduler.advance(std::chrono::milliseconds(firesAfterMs - 1));
        QVERIFY(alerts.events.isEmpty());
        scheduler.advance(1ms);
        QCOMPARE(alerts.events.size(), 2);
    }

    void anEndedTimerNotifiesThenSpeaks()
    {
        ManualScheduler scheduler;
        RecordingTimerAlerts alerts;
        answerOf(runSystemSetTimer(toolArguments("{\"seconds\":300,\"label\":\"Pâtes\"}"), scheduler, alerts));
        // The body gives the minutes of the timer's length, 300 s / 60 = 5, and the notification
        // must come before the speech.
        scheduler.advance(300s);
        QCOMPARE(alerts.events, (QStringList{QStringLiteral("notify Tarnel | Pâtes — 5 min écoulées"),
                                            QStringLiteral("speak Pâtes. Le temps est écoulé.")}));
    }

    void timersWithTheSameLabelEndIndependently()
    {
        ManualScheduler scheduler;
        RecordingTimerAlerts alerts;
        answerOf(runSystemSetTimer(toolArguments("{\"seconds\":120,\"label\":\"Four\"}"), scheduler, alerts));
        // The second timer is shorter, so it ends first even though it was set last. Its message
        // shows its own 1 min, which proves that a shared label neither merges nor replaces
        // timers.
        answerOf(runSystemSetTimer(toolArguments("{\"seconds\":60,\"label\":\"Four\"}"), scheduler, alerts));
        scheduler.advance(60s);
        QCOMPARE(alerts.events, (QStringList{QStringLiteral("notify Tarnel | Four — 1 min écoulées"),
                                            QStringLiteral("speak Four. Le temps est écoulé.")}));
        // The remaining 60 s ends the 120 s timer. Its entries follow the first two, so index 2 is
        // its notification showing 2 min.
        scheduler.advance(60s);
        QCOMPARE(alerts.events.size(), 4);
        QCOMPARE(alerts.events.at(2), QStringLiteral("notify Tarnel | Four — 2 min écoulées"));
    }
};

TARNEL_TEST(TimerToolTest)

#include "tst_timertool.moc"
