#include "core/Scheduler.h"
#include "TestRegistry.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// The real timers behind the panels' delayed hides.
class TstScheduler : public QObject
{
    Q_OBJECT

private slots:
    void runsOnceUnlessCancelled_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("left alone") << false;
        QTest::newRow("cancelled") << true;
    }

    void runsOnceUnlessCancelled()
    {
        QFETCH(bool, cancel);
        QObject context;
        const std::unique_ptr<Scheduler> timers = Scheduler::makeTimers();
        Scheduler &scheduler = *timers;
        int runs = 0, marker = 0;
        const auto handle = scheduler.schedule(&context, 20ms, [&runs] { ++runs; });
        // Scheduled after the first and due later: once it has run, so would
        // the first have.
        scheduler.schedule(&context, 40ms, [&marker] { ++marker; });
        if (cancel)
            scheduler.cancel(handle);
        QTRY_COMPARE(marker, 1);
        QCOMPARE(runs, cancel ? 0 : 1);
        scheduler.cancel(handle); // cancelling what has run or was cancelled does nothing
    }

    void contextGoneDropsTheWork()
    {
        auto context = std::make_unique<QObject>();
        QObject other;
        int runs = 0, marker = 0;
        const std::unique_ptr<Scheduler> timers = Scheduler::makeTimers();
        timers->schedule(context.get(), 10ms, [&runs] { ++runs; });
        timers->schedule(&other, 30ms, [&marker] { ++marker; });
        context.reset();
        QTRY_COMPARE(marker, 1);
        QCOMPARE(runs, 0);
    }

    // A hide that runs on its own timer cancels that very timer.
    void workMayCancelItself()
    {
        QObject context;
        const std::unique_ptr<Scheduler> timers = Scheduler::makeTimers();
        Scheduler &scheduler = *timers;
        Scheduler::Handle handle = 0;
        int runs = 0;
        handle = scheduler.schedule(&context, 10ms, [&] {
            ++runs;
            scheduler.cancel(handle);
        });
        QTRY_COMPARE(runs, 1);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }
};

TARNEL_TEST(TstScheduler)
#include "tst_scheduler.moc"
