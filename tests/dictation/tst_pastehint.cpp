/*
 * Tests the paste hint overlay that ProcessingOverlayController shows. A ManualScheduler drives
 * it, so time moves only when a test advances the clock. Each test calls showPasteHint or hide,
 * then uses settle to pump Qt events and move the clock. It then checks two things apart: the
 * state's visibility, which flips when the fade starts, and whether the window is still on screen,
 * which stays true for another 300 ms. The last test checks the panel's place, window flags, texts
 * and rendered pixels for each language row.
 */
#include "ManualScheduler.h"
#include "core/TextLanguage.h"
#include "dictation/PasteHintState.h"
#include "dictation/ProcessingOverlayController.h"
#include "TestRegistry.h"
#include "platform/x11/CompositorWatch.h"
#include "core/UserDefaults.h"
#include "ViewChecks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Lets the window settle, then moves the controller's clock.
void settle(ManualScheduler &scheduler, std::chrono::milliseconds by = 0ms)
{
    QCoreApplication::processEvents();
    scheduler.advance(by);
}

bool onScreen(ProcessingOverlayController &controller)
{
    // The window can be null, for example before any show or while the controller has none, and
    // that counts as off screen.
    return controller.pasteHintWindow() && controller.pasteHintWindow()->isVisible();
}

} // namespace

// One CompositorWatch is shared by every test's controller.
class TstPasteHint : public QObject
{
    Q_OBJECT

    CompositorWatch m_compositor;

private slots:
    void cleanup()
    {
        // Each row of panelInPlaceWithItsTexts sets the app language, so clearing it here keeps a
        // row's language from reaching the next test.
        TextLanguage::setAppLanguage(std::nullopt);
    }

    // Three seconds after the show the hint fades; 0.3 s later the panel
    // leaves the screen.
    void hidesItselfAfterThreeSeconds()
    {
        ManualScheduler scheduler;
        ProcessingOverlayController controller(scheduler, m_compositor);
        controller.showPasteHint();
        QVERIFY(controller.pasteHintState()->isVisible());
        // 2999 ms then 1 ms brackets the boundary: at exactly 3000 ms the state turns invisible
        // while the window stays for the fade.
        settle(scheduler, 2999ms);
        QVERIFY(controller.pasteHintState()->isVisible());
        QVERIFY(onScreen(controller));
        settle(scheduler, 1ms);
        QVERIFY(!controller.pasteHintState()->isVisible());
        QVERIFY(onScreen(controller));
        settle(scheduler, 300ms);
        QVERIFY(!onScreen(controller));
    }

    // A second show at 2000 ms restarts the three-second count: the hint is still visible at 4999
    // ms and gone at 5000 ms, where the first show alone would have hidden it at 3000 ms.
    void anotherShowStartsTheTimeAgain()
    {
        ManualScheduler scheduler;
        ProcessingOverlayController controller(scheduler, m_compositor);
        controller.showPasteHint();
        settle(scheduler, 2000ms);
        controller.showPasteHint();
        settle(scheduler, 2999ms);
        QVERIFY(controller.pasteHintState()->isVisible());
        settle(scheduler, 1ms);
        QVERIFY(!controller.pasteHintState()->isVisible());
    }

    // A hide fades the hint at once and drops the pending automatic hide,
    // which would otherwise cut a later show short.
    void hideCancelsTheAutomaticHide()
    {
        ManualScheduler scheduler;
        ProcessingOverlayController controller(scheduler, m_compositor);
        controller.showPasteHint();
        settle(scheduler, 1000ms);
        controller.hide();
        settle(scheduler);
        QVERIFY(!controller.pasteHintState()->isVisible());
        QVERIFY(!controller.isAutoHidePending());
        settle(scheduler, 300ms);
        QVERIFY(!onScreen(controller));
        // Once the fade has finished, no scheduled task is left, which shows the automatic hide
        // was dropped rather than left to fire.
        QCOMPARE(scheduler.pendingCount(), 0);
    }

    // Shown again during the fade-out, the panel stays on screen.
    void showDuringTheFadeKeepsThePanel()
    {
        ManualScheduler scheduler;
        ProcessingOverlayController controller(scheduler, m_compositor);
        controller.showPasteHint();
        controller.hide();
        // The second show lands 200 ms into the 300 ms fade; the next 200 ms passes where the
        // panel would have left the screen, yet it stays.
        settle(scheduler, 200ms);
        controller.showPasteHint();
        settle(scheduler, 200ms);
        QVERIFY(controller.pasteHintState()->isVisible());
        QVERIFY(onScreen(controller));
        QVERIFY(controller.isAutoHidePending());
    }

    // Deletes the controller while its hide is under way, then runs the clock past both the fade
    // and the automatic hide; the test has no checks and passes by not crashing.
    void callsAfterTheControllerIsGoneDoNothing()
    {
        ManualScheduler scheduler;
        auto *controller = new ProcessingOverlayController(scheduler, m_compositor);
        controller->showPasteHint();
        QCoreApplication::processEvents();
        controller->hide();
        delete controller;
        settle(scheduler, 5000ms);
    }

    // Centred 80 above the bottom of the free area, click-through, with the
    // message of the language in force and this platform's paste keys.
    void panelInPlaceWithItsTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("paste-hint-en") << "en" << "Copied! Paste with";
        QTest::newRow("paste-hint-fr") << "fr" << "Copié ! Collez avec";
    }

    void panelInPlaceWithItsTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        TextLanguage::setAppLanguage(language);
        ManualScheduler scheduler; // the hint stays up however long the test takes
        ProcessingOverlayController controller(scheduler, m_compositor);
        controller.showPasteHint();
        QTRY_VERIFY(onScreen(controller));
        QQuickWindow *window = controller.pasteHintWindow();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Example with an available area of (0, 0, 1920, 1080): x = 960 − 210 = 750 and y = 1080 −
        // 80 − 60 = 940, so the panel is (750, 940, 420, 60).
        QCOMPARE(window->geometry(), QRect(area.x() + area.width() / 2 - 210, area.y() + area.height() - 80 - 60, 420, 60));
        QVERIFY(window->flags() & Qt::WindowTransparentForInput);
        QVERIFY(window->flags() & Qt::WindowDoesNotAcceptFocus);
        QCOMPARE(ViewChecks::item(window, "message")->property("text").toString(), message);
        QCOMPARE(ViewChecks::item(window, "pasteKeys")->property("text").toString(), QStringLiteral("Ctrl+V"));

        const QImage image = ViewChecks::rendered(window);
        // The rendered image is measured in device pixels, so the panel size is scaled by the
        // window's pixel ratio.
        QCOMPARE(image.size(), ProcessingOverlayController::kPanelSize * window->devicePixelRatio());
        // More than a third of 420 × 60, i.e. over 8400 pixels, must be visible, so a blank or
        // mostly transparent render fails.
        QVERIFY(ViewChecks::visiblePixels(image) > 420 * 60 / 3);
        // The image is kept under the row's tag, e.g. "paste-hint-fr".
        ViewChecks::keep(image, QString::fromLatin1(QTest::currentDataTag()));
    }
};

TARNEL_TEST(TstPasteHint)
#include "tst_pastehint.moc"
