/*
 * Tests the level panel shown while dictating. An AudioLevelIndicatorController, built over a
 * scheduler and a compositor watch, holds an AudioLevelIndicatorState and creates its window only
 * on the first show. The tests drive it through configure, updateLevel, show and hide, then read
 * the state, the window flags and geometry, and the items in the rendered view. Fade timing is
 * checked by advancing a ManualScheduler by hand, so no real time passes and the 300 ms edge can
 * be hit exactly.
 */
#include "dictation/AudioLevelIndicatorController.h"
#include "dictation/AudioLevelIndicatorState.h"
#include "ManualScheduler.h"
#include "dictation/OverlayPanel.h"
#include "platform/x11/OverlayWindow.h"
#include "core/StandardColors.h"
#include "TestRegistry.h"
#include "platform/x11/CompositorWatch.h"
#include "ViewChecks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

class TstLevelPanel : public QObject
{
    Q_OBJECT

    ManualScheduler m_scheduler;
    // These two are shared by the tests that never advance time; the fade tests build their own
    // ManualScheduler so the time they advance stays local to them.
    CompositorWatch m_compositor;

private slots:
    void levelIsClamped_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<float>("stored");
        QTest::newRow("below zero") << -0.5f << 0.0f;
        QTest::newRow("zero") << 0.0f << 0.0f;
        QTest::newRow("inside") << 0.42f << 0.42f;
        QTest::newRow("one") << 1.0f << 1.0f;
        QTest::newRow("above one") << 1.7f << 1.0f;
        // NaN is stored as 0, not passed through and not ignored, so the old 0.5 is replaced.
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0.0f;
    }

    void levelIsClamped()
    {
        QFETCH(float, level);
        QFETCH(float, stored);
        AudioLevelIndicatorController controller(m_scheduler, m_compositor);
        // Starting at 0.5, which matches no expected value, proves that updateLevel wrote the
        // level rather than leaving the old one.
        controller.state()->setAudioLevel(0.5f);
        controller.updateLevel(level);
        QCOMPARE(controller.state()->audioLevel(), stored);
    }

    void barColours_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<QColor>("middle");
        QTest::addColumn<QColor>("end");
        // The start colour is always green; the middle turns orange once the level is above 0.7,
        // and the end turns red somewhere between 0.9 and 0.95.
        QTest::newRow("quiet") << 0.1f << StandardColors::green << StandardColors::green;
        QTest::newRow("0.7 is still green") << 0.7f << StandardColors::green << StandardColors::green;
        QTest::newRow("0.71 turns orange") << 0.71f << StandardColors::orange << StandardColors::green;
        QTest::newRow("0.9 is not yet red") << 0.9f << StandardColors::orange << StandardColors::green;
        QTest::newRow("0.95 ends in red") << 0.95f << StandardColors::orange << StandardColors::red;
    }

    void barColours()
    {
        QFETCH(float, level);
        QFETCH(QColor, middle);
        QFETCH(QColor, end);
        AudioLevelIndicatorState state;
        state.setAudioLevel(level);
        QCOMPARE(state.barStartColor(), StandardColors::green);
        QCOMPARE(state.barMiddleColor(), middle);
        QCOMPARE(state.barEndColor(), end);
    }

    // The roads call on the main thread and read the panel right after:
    // every call has taken effect when it returns, the last one winning.
    void callsTakeEffectAtOnce()
    {
        AudioLevelIndicatorController controller(m_scheduler, m_compositor);
        AudioLevelIndicatorState *state = controller.state();
        // The second configure must fully replace the first, including setting processing back to
        // false.
        controller.configure(QStringLiteral("Listening..."), StandardColors::green, true);
        controller.configure(QStringLiteral("Transcribing..."), StandardColors::orange, false);
        // A level set before show is still in the state once the panel is visible.
        controller.updateLevel(0.3f);
        controller.show();
        QVERIFY(state->isVisible());
        QCOMPARE(state->status(), QStringLiteral("Transcribing..."));
        QCOMPARE(state->statusColor(), StandardColors::orange);
        QCOMPARE(state->isProcessing(), false);
        QCOMPARE(state->audioLevel(), 0.3f);
    }

    void callsAfterTheControllerIsGoneDoNothing()
    {
        auto *controller = new AudioLevelIndicatorController(m_scheduler, m_compositor);
        controller->show();
        controller->updateLevel(0.5f);
        delete controller;
        // Lets any work queued by show or updateLevel run after the delete; the test passes only
        // if none of it reaches the freed controller.
        QCoreApplication::processEvents(); // must not touch the deleted controller
    }

    // Built once, centred 80 above the bottom of the free screen area,
    // click-through and never focused.
    void panelIsBuiltOnceInPlace()
    {
        AudioLevelIndicatorController controller(m_scheduler, m_compositor);
        // No window exists until the first show.
        QCOMPARE(controller.window(), nullptr);
        controller.show();
        // The second show must reuse the window from the first; the pointer is compared again
        // after events are processed.
        controller.show();
        QTRY_VERIFY(controller.window() && controller.window()->isVisible());
        QQuickWindow *window = controller.window();
        QCoreApplication::processEvents();
        QCOMPARE(controller.window(), window);

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window->geometry(), QRect(area.x() + area.width() / 2 - 210, area.y() + area.height() - 80 - 42, 420, 42));
        // Worked case: area x 100, width 1000 gives 100 + 500 - 210 = 390; area y 20, height 700
        // gives 20 + 700 - 80 - 42 = 598.
        QCOMPARE(OverlayPanel::geometry(QRect(100, 20, 1000, 700), QSize(420, 42), 80), QRect(390, 598, 420, 42));
        const Qt::WindowFlags flags = window->flags();
        QVERIFY(flags & Qt::WindowTransparentForInput);
        QVERIFY(flags & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
    }

    // The capsule fades for 0.3 s, then the panel leaves the screen.
    void hideOrdersOutAfterTheFade()
    {
        ManualScheduler scheduler;
        AudioLevelIndicatorController controller(scheduler, m_compositor);
        controller.show();
        QTRY_VERIFY(controller.window() && controller.window()->isVisible());
        controller.hide();
        QTRY_VERIFY(!controller.state()->isVisible());
        // The state is hidden at once so the capsule fades, but the window stays on screen until
        // the fade ends.
        QVERIFY(controller.window()->isVisible());
        scheduler.advance(299ms);
        QVERIFY(controller.window()->isVisible());
        // The order-out fires at exactly 300 ms, not before.
        scheduler.advance(1ms);
        QVERIFY(!controller.window()->isVisible());
    }

    // A recording that starts right after the last one ended shows the
    // panel again within the fade: the panel must stay on screen.
    void showDuringTheFadeKeepsThePanel()
    {
        ManualScheduler scheduler;
        AudioLevelIndicatorController controller(scheduler, m_compositor);
        controller.show();
        controller.hide();
        QCoreApplication::processEvents();
        scheduler.advance(100ms);
        // Showing again 100 ms into the 300 ms fade.
        controller.show();
        QCoreApplication::processEvents();
        // The new show cancels the pending order-out; advancing well past the fade then confirms
        // that the window stays up.
        QVERIFY(!controller.isOrderOutPending());
        scheduler.advance(1000ms);
        QVERIFY(controller.state()->isVisible());
        QVERIFY(controller.window()->isVisible());
    }

    // While processing, a spinner replaces the dot and there is no level
    // bar, whatever the level.
    void processingShowsTheSpinner_data()
    {
        QTest::addColumn<bool>("processing");
        QTest::newRow("recording") << false;
        QTest::newRow("processing") << true;
    }

    void processingShowsTheSpinner()
    {
        QFETCH(bool, processing);
        AudioLevelIndicatorController controller(m_scheduler, m_compositor);
        controller.configure(QStringLiteral("Status"), StandardColors::green, processing);
        controller.updateLevel(0.8f);
        controller.show();
        QTRY_VERIFY(controller.window() && controller.window()->isVisible());
        QQuickWindow *window = controller.window();
        // Items are looked up by name in the QML view: in processing mode only the spinner shows;
        // otherwise the dot and the level bar show.
        QCOMPARE(ViewChecks::isShown(ViewChecks::item(window, "spinner")), processing);
        QCOMPARE(ViewChecks::isShown(ViewChecks::item(window, "statusDot")), !processing);
        QCOMPARE(ViewChecks::isShown(ViewChecks::item(window, "levelBar")), !processing);
    }

    void rendersEachLook_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("processing");
        QTest::addColumn<float>("level");
        QTest::newRow("level-panel-listening") << "Listening..." << StandardColors::green << false << 0.5f;
        QTest::newRow("level-panel-loud") << "Listening..." << StandardColors::green << false << 0.97f;
        QTest::newRow("level-panel-transcribing") << "Transcribing..." << StandardColors::orange << true << 0.5f;
    }

    void rendersEachLook()
    {
        QFETCH(QString, status);
        QFETCH(QColor, color);
        QFETCH(bool, processing);
        QFETCH(float, level);
        AudioLevelIndicatorController controller(m_scheduler, m_compositor);
        controller.configure(status, color, processing);
        controller.updateLevel(level);
        controller.show();
        QTRY_VERIFY(controller.window());
        if (!processing) {
            QQuickItem *fill = ViewChecks::item(controller.window(), "levelFill");
            QVERIFY(fill);
            // The fill is 100 units wide at full level, so 0.5 gives 50 and 0.97 gives 97; the
            // comparison is retried because the width may not be updated at once.
            QTRY_COMPARE(fill->width(), 100.0 * level);
        }
        const QImage image = ViewChecks::rendered(controller.window());
        // The rendered image has kPanelSize multiplied by the window's device pixel ratio.
        QCOMPARE(image.size(), AudioLevelIndicatorController::kPanelSize * controller.window()->devicePixelRatio());
        // More than a third of the 420 by 42 panel, that is more than 5880 pixels, must be
        // visible.
        QVERIFY(ViewChecks::visiblePixels(image) > 420 * 42 / 3);
        // The image is kept under the row's data tag, such as level-panel-loud.
        ViewChecks::keep(image, QString::fromLatin1(QTest::currentDataTag()));
    }
};

TARNEL_TEST(TstLevelPanel)
#include "tst_levelpanel.moc"
