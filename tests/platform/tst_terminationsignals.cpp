/*
 * Checks that raising SIGINT, SIGTERM or SIGHUP in the test process makes a TerminationSignals
 * object emit terminationRequested, carrying the number of the signal raised.
 */
#include "platform/desktop/TerminationSignals.h"
#include "TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

class TstTerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    void signalsReachTheEventLoop_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void signalsReachTheEventLoop()
    {
        QFETCH(int, signalNumber);
        TerminationSignals watcher;
        QSignalSpy spy(&watcher, &TerminationSignals::terminationRequested);
        ::raise(signalNumber);
        // spy.wait runs the event loop for up to 5000 ms, so an emission that only arrives through
        // the loop is still caught; the first argument must equal the signal raised.
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.at(0).at(0).toInt(), signalNumber);
    }
};

TARNEL_TEST(TstTerminationSignals)
#include "tst_terminationsignals.moc"
