/*
 * Tests the floating button's controller through its window, its view and its button state. The
 * controller is built from settings, notifications, a manual scheduler and a compositor watch,
 * which the tests change directly to drive it. The tests cover where the window sits for the
 * stored size and place, and how it shows and hides. They also cover the rebuild on a size change,
 * the timing of the success look, drag against click, clicks and hover through the real view, the
 * pulse ring's frames, the shortcut hints and a rendering of each look. Every test starts with the
 * keys in kKeys removed, so each one begins from the defaults.
 */
#include "core/AppNotifications.h"
#include "platform/x11/CompositorWatch.h"
#include "dictation/FABController.h"
#include "dictation/FABLayout.h"
#include "dictation/FABState.h"
#include "dictation/FABViewState.h"
#include "dictation/ImageCache.h"
#include "core/Localization.h"
#include "ManualScheduler.h"
#include "dictation/PulseRing.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"
#include "ViewChecks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// Lets AgentFABState be a column type in the data tables and be read back with QFETCH.
Q_DECLARE_METATYPE(AgentFABState)

namespace {

// Every settings key these tests write; init() removes each one before every test row, so no row
// sees what an earlier one stored.
const QStringList kKeys{
    QStringLiteral("fab_size"),         QStringLiteral("fab_position"),   QStringLiteral("fab_custom_x"),
    QStringLiteral("fab_custom_y"),     QStringLiteral("fab_hidden"),     QStringLiteral("fab_agent_mode"),
    QStringLiteral("shortcut_toggleRecording"), QStringLiteral("shortcut_toggleAgentMode"),
};

// The primary screen's free area; the expected positions below are all measured from it, so the
// tests hold on any screen size.
QRect mainArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// A missing window counts as hidden, so this also works right after a relayout has replaced the
// window.
bool shown(FABController &controller)
{
    return controller.window() && controller.window()->isVisible();
}

QPoint centreOf(QQuickItem *item)
{
    // Scene coordinates of a QQuickWindow are window coordinates, which are what the QTest mouse
    // functions take.
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Moves the pointer onto `item`, from a corner of the window: a move to
// where the last test left the pointer would be no move at all.
void hoverOver(QQuickWindow *window, QQuickItem *item)
{
    QTest::mouseMove(window, QPoint(1, 1));
    QTest::mouseMove(window, centreOf(item));
}

// Clicks counted per action of the floating button.
struct Clicks
{
    int tap = 0;
    int agent = 0;
    int settings = 0;

    // Each lambda keeps this Clicks' address and replaces any handler set before it, so the counts
    // cover only clicks made after attach().
    void attach(FABController &controller)
    {
        controller.onTap = [this] { ++tap; };
        controller.onAgentTap = [this] { ++agent; };
        controller.onSettingsTap = [this] { ++settings; };
    }
};

} // namespace

class TstFABController : public QObject
{
    Q_OBJECT

    UserDefaults m_settings{UserDefaults::defaultFilePath()};
    // The notification object is emitted from directly in the tests, to stand for a change made
    // elsewhere in the app.
    AppNotifications m_notifications;
    // Time moves only when a test calls advance(), so delayed work such as the end of the success
    // look runs exactly when a test asks for it.
    ManualScheduler m_scheduler;
    CompositorWatch m_compositor;

    // Bundles references to the shared fixtures; a test that needs its own clock builds the same
    // bundle with a local ManualScheduler instead.
    FABController::Services services() { return {m_settings, m_notifications, m_scheduler, m_compositor}; }

private slots:
    // QTest runs init() before every test function and every data row, and m_settings is the
    // default settings file, so these removals keep one row's writes out of the next.
    void init()
    {
        for (const QString &key : kKeys)
            m_settings.remove(key);
    }

    // Removes the keys once more after the last test, so the settings file is left without them.
    void cleanupTestCase() { init(); }

    // With nothing stored: 200 by 166, 20 in from the right and the bottom
    // of the free area, made hidden, taking clicks but never the focus.
    void defaultLayout()
    {
        FABController controller(services());
        QQuickWindow *window = controller.window();
        QVERIFY(window);
        const QRect area = mainArea();
        // With button size 100 the window is 200 by 166; 20 in from the right gives x = right edge
        // - 200 - 20 = area.x + width - 220, and from the bottom y = area.y + height - 166 - 20 =
        // area.y + height - 186.
        QCOMPARE(window->geometry(), QRect(area.x() + area.width() - 220, area.y() + area.height() - 186, 200, 166));
        QVERIFY(!window->isVisible());
        // The window must not pass clicks through, or the button could not be pressed; it must
        // also not take the focus from the app the user is typing into.
        QVERIFY(!(window->flags() & Qt::WindowTransparentForInput));
        QVERIFY(window->flags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(window->flags() & Qt::WindowStaysOnTopHint);
        // With nothing stored, the button is the largest size, 100.
        QCOMPARE(controller.viewState()->buttonSize(), 100.0);
    }

    // The full position table is checked in TstFABLayout; here, that the
    // controller reads the settings and keeps a custom place reachable.
    void layoutFollowsSettings_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QPoint>("custom");
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<QString>("expectedPlace");
        // Size 40 gives a window 200 by 106, as in TstFABLayout's table, so the expected top left
        // is area.topLeft() + (20, 20).
        QTest::newRow("small, top left") << 40.0 << "top-left" << QPoint() << QSize(200, 106) << "20 in from the top left";
        QTest::newRow("largest, default place") << 100.0 << "" << QPoint() << QSize(200, 166) << "20 in from the bottom right";
        // Stored size 0 counts as absent, so the button is 100 and the window 200 by 166.
        QTest::newRow("custom") << 0.0 << "custom" << QPoint(300, 200) << QSize(200, 166) << "as stored";
        // A custom place far off every screen comes back to the main area: x is raised to area.x()
        // and y is lowered to the bottom of the area minus the window's 166.
        QTest::newRow("custom, off every screen") << 0.0 << "custom" << QPoint(-5000, 99999) << QSize(200, 166)
                                                  << "bottom left corner";
        // Edited by hand into the settings file: kept to what the
        // appearance page and a drag can set.
        QTest::newRow("size -5") << -5.0 << "top-left" << QPoint() << QSize(200, 106) << "20 in from the top left";
        // 150 is lowered to the largest size, 100, so the window and place are those of the
        // default row.
        QTest::newRow("size 150") << 150.0 << "" << QPoint() << QSize(200, 166) << "20 in from the bottom right";
        QTest::newRow("size 100000, custom -5, 100000")
            << 100000.0 << "custom" << QPoint(-5, 100000) << QSize(200, 166) << "bottom left corner";
    }

    void layoutFollowsSettings()
    {
        QFETCH(double, size);
        QFETCH(QString, position);
        QFETCH(QPoint, custom);
        QFETCH(QSize, windowSize);
        QFETCH(QString, expectedPlace);
        UserDefaults &defaults = m_settings;
        defaults.setValue(QStringLiteral("fab_size"), size);
        // An empty position leaves the key unset, to test the default place.
        if (!position.isEmpty())
            defaults.setValue(QStringLiteral("fab_position"), position);
        // The custom coordinates are stored in every row, as doubles; they should matter only when
        // the position is "custom".
        defaults.setValue(QStringLiteral("fab_custom_x"), double(custom.x()));
        defaults.setValue(QStringLiteral("fab_custom_y"), double(custom.y()));
        FABController controller(services());

        const QRect area = mainArea();
        // Each named place is worked out from the real free area and the row's window size.
        const QMap<QString, QPoint> places{
            {"20 in from the top left", area.topLeft() + QPoint(20, 20)},
            {"20 in from the bottom right", QPoint(area.x() + area.width() - windowSize.width() - 20,
                                                   area.y() + area.height() - windowSize.height() - 20)},
            {"as stored", custom},
            {"bottom left corner", QPoint(area.x(), area.y() + area.height() - windowSize.height())},
        };
        QCOMPARE(controller.window()->geometry(), QRect(places.value(expectedPlace), windowSize));
        // The clamping itself is checked in TstFABLayout; here the controller must hand the same
        // stored value to the same function.
        QCOMPARE(controller.viewState()->buttonSize(), FABLayout::buttonSize(size));
    }

    void visibilityFollowsTheSetting()
    {
        FABController controller(services());
        m_settings.setValue(QStringLiteral("fab_hidden"), false);
        // The setting is written first; the notification is what makes the controller read it
        // again and show or hide the window.
        emit m_notifications.fabVisibilityChanged();
        QVERIFY(shown(controller));
        m_settings.setValue(QStringLiteral("fab_hidden"), true);
        emit m_notifications.fabVisibilityChanged();
        QVERIFY(!shown(controller));
    }

    // A new size makes a new window and view, shown or hidden as the old
    // one was; the button's state carries over.
    void sizeChangeKeepsVisibilityAndState_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden") << false;
    }

    void sizeChangeKeepsVisibilityAndState()
    {
        QFETCH(bool, visible);
        FABController controller(services());
        if (visible)
            controller.updateFABVisibility();
        controller.setRecording(true);
        QTRY_VERIFY(controller.fabState()->isRecording());
        // A QPointer becomes null when its object is deleted, so the checks after the notification
        // prove the old window and view are gone.
        QPointer<QQuickWindow> old = controller.window();
        QPointer<FABViewState> oldView = controller.viewState();
        // Hover belongs to the old view; the new view must start without it, while recording lives
        // in FABState and must survive.
        oldView->setHovering(true);

        m_settings.setValue(QStringLiteral("fab_size"), 40.0);
        emit m_notifications.fabSizeChanged();
        QVERIFY(!old);
        QVERIFY(!oldView);
        QCOMPARE(controller.window()->size(), QSize(200, 106));
        QCOMPARE(shown(controller), visible);
        QVERIFY(!controller.viewState()->isHovering());
        QVERIFY(controller.fabState()->isRecording());
        QCOMPARE(controller.fabState()->currentImage(), ImageCache(ImageCache::kApplicationFolder).image(QStringLiteral("dictee_listening")));
    }

    // Each call takes effect before it returns and refreshes the picture.
    void stateCallsTakeEffectAtOnce()
    {
        FABController controller(services());
        // The spy starts after construction, so it counts only the signals sent by the calls
        // below.
        QSignalSpy images(controller.fabState(), &FABState::currentImageChanged);
        controller.setRecording(true);
        // One signal for each call, and already there on return: no event loop runs between the
        // call and the check.
        QCOMPARE(images.count(), 1);
        QVERIFY(controller.fabState()->isRecording());
        controller.setRecording(false);
        QCOMPARE(images.count(), 2);
        QVERIFY(!controller.fabState()->isRecording());
        QCOMPARE(controller.fabState()->imageName(), QStringLiteral("dictee_sleeping"));

        controller.setProcessing(true);
        QVERIFY(controller.fabState()->isProcessing());
        QCOMPARE(controller.fabState()->currentImage(), ImageCache(ImageCache::kApplicationFolder).image(QStringLiteral("dictee_working")));
    }

    // A second success before the first one's end ends with that first end.
    void successEndsWithTheFirstClear()
    {
        // A scheduler of its own, so the time in this test moves only by the advance() calls
        // below.
        ManualScheduler scheduler;
        FABController controller({m_settings, m_notifications, scheduler, m_compositor});
        FABState *state = controller.fabState();
        // Clear times, in milliseconds: the first success ends at 3000; the second call at 1000
        // would end at 4000 if it restarted the wait. The look still shows at 1000 + 1999 = 2999
        // and is gone at 3000, so the first clear is the one that counts.
        controller.showSuccess(3.0);
        // Lets queued events run before the check, so the look is tested whether it is set at once
        // or through the event loop.
        QCoreApplication::processEvents();
        QVERIFY(state->showSuccess());
        // The success look uses the same picture as processing.
        QCOMPARE(state->imageName(), QStringLiteral("dictee_working"));
        scheduler.advance(1000ms);
        controller.showSuccess(3.0);
        QCoreApplication::processEvents();
        scheduler.advance(1999ms);
        QVERIFY(state->showSuccess());
        scheduler.advance(1ms);
        QVERIFY(!state->showSuccess());
        QCOMPARE(state->currentImage(), ImageCache(ImageCache::kApplicationFolder).image(QStringLiteral("dictee_sleeping")));
    }

    void agentOffReturnsToIdle_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<AgentFABState>("after");
        QTest::newRow("on keeps the agent's state") << true << AgentFABState::Speaking;
        QTest::newRow("off brings it back to idle") << false << AgentFABState::Idle;
    }

    void agentOffReturnsToIdle()
    {
        QFETCH(bool, running);
        QFETCH(AgentFABState, after);
        FABController controller(services());
        // Sets the agent's state on FABState directly, without going through the controller, so
        // only the controller call below can change it.
        controller.fabState()->setAgentRunning(true);
        controller.fabState()->setAgentState(AgentFABState::Speaking);
        // With running false, the controller also puts the agent state back to Idle; with true, it
        // leaves Speaking as it was.
        controller.setAgentRunning(running);
        QCoreApplication::processEvents();
        QCOMPARE(controller.fabState()->isAgentRunning(), running);
        QCOMPARE(controller.fabState()->agentState(), after);
    }

    // A press that moves less than 5 points is a click; from 5 points on it
    // drags the window, which follows the pointer from where the drag
    // started, and its final place is stored as a custom position.
    void dragThreshold_data()
    {
        // Each entry is the pointer's whole translation from the press, not a step from the entry
        // before.
        QTest::addColumn<QList<QPointF>>("moves");
        QTest::addColumn<bool>("click");
        QTest::addColumn<QPoint>("shift");
        QTest::newRow("no move") << QList<QPointF>{} << true << QPoint();
        QTest::newRow("3 points") << QList<QPointF>{{3, 0}} << true << QPoint();
        // Only the last translation, (0, 4), is 4 points from the press, which is still under 5.
        QTest::newRow("4 points") << QList<QPointF>{{2, 0}, {0, 4}} << true << QPoint();
        // (3.5, 3.5) is about 4.95 points from the press, just under 5.
        QTest::newRow("just under 5") << QList<QPointF>{{3.5, 3.5}} << true << QPoint();
        // (3, 4) is exactly 5 points, so this is a drag; the drag starts there, and with no later
        // move the window does not move.
        QTest::newRow("5 points") << QList<QPointF>{{3, 4}} << false << QPoint();
        // The drag starts at (3, 4), so the final translation (-27, 44) moves the window by (-27 -
        // 3, 44 - 4) = (-30, 40); the middle entry (-30, 40) is not where it ends up.
        QTest::newRow("long drag") << QList<QPointF>{{3, 4}, {-30, 40}, {-27, 44}} << false << QPoint(-30, 40);
    }

    void dragThreshold()
    {
        QFETCH(QList<QPointF>, moves);
        QFETCH(bool, click);
        QFETCH(QPoint, shift);
        FABController controller(services());
        Clicks clicks;
        clicks.attach(controller);
        QQuickWindow *window = controller.window();
        const QPoint start = window->position();
        // The pointer's screen position at the press; the view reads the pointer through the
        // source below instead of the real mouse.
        const QPoint pointerAtPress(1100, 700);
        QPointF translation;
        FABViewState *view = controller.viewState();
        // Captures translation by reference, so each read gives the press point plus the latest
        // move set by the loop.
        view->setPointerSource([&] { return pointerAtPress + translation.toPoint(); });

        for (const QPointF &move : moves) {
            translation = move;
            view->dragChanged(move);
        }
        // The release is where the view decides between a click and the end of a drag.
        view->dragEnded();

        QCOMPARE(clicks.tap, click ? 1 : 0);
        QVERIFY(!view->isDragging());
        QCOMPARE(window->position(), start + shift);
        UserDefaults &defaults = m_settings;
        // A click stores no place; a drag stores "custom" together with the window's final top
        // left.
        QCOMPARE(defaults.stringValue(QStringLiteral("fab_position")).value_or(QString()),
                 click ? QString() : QStringLiteral("custom"));
        if (click)
            return;
        QCOMPARE(defaults.doubleValue(QStringLiteral("fab_custom_x")), double(start.x() + shift.x()));
        QCOMPARE(defaults.doubleValue(QStringLiteral("fab_custom_y")), double(start.y() + shift.y()));
        // The next layout keeps the window where it was dropped.
        emit m_notifications.fabSizeChanged();
        QCOMPARE(controller.window()->position(), start + shift);
    }

    // Through the real view: the round button, the stop capsule (which
    // stops the dictation) and the gear.
    void clicksReachTheirActions()
    {
        FABController controller(services());
        controller.updateFABVisibility();
        Clicks clicks;
        clicks.attach(controller); // set after the layout, as the app does
        QQuickWindow *window = controller.window();
        // The view must be on screen and laid out before clicks can find their items.
        QVERIFY(QTest::qWaitForWindowExposed(window));

        const QPoint button = centreOf(ViewChecks::item(window, "button"));
        // A move of 4 points between press and release is still a click, and it must store no
        // place.
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, button);
        QTest::mouseMove(window, button + QPoint(4, 0));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, button + QPoint(4, 0));
        QCOMPARE(clicks.tap, 1);
        QCOMPARE(m_settings.contains(QStringLiteral("fab_position")), false);

        // Recording shows the stop capsule; a click on it goes to the tap action, not the agent
        // action.
        controller.setRecording(true);
        QQuickItem *capsule = ViewChecks::item(window, "stopCapsule");
        QTRY_VERIFY(ViewChecks::isShown(capsule));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(capsule));
        QCOMPARE(clicks.tap, 2);
        QCOMPARE(clicks.agent, 0);

        controller.setRecording(false);
        QTRY_VERIFY(!ViewChecks::isShown(capsule));
        QQuickItem *gear = ViewChecks::item(window, "gear");
        // The gear appears only while the pointer hovers over an idle button, so the pointer is
        // moved onto the button first.
        hoverOver(window, ViewChecks::item(window, "button"));
        QTRY_VERIFY(ViewChecks::isShown(gear));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(gear));
        QCOMPARE(clicks.settings, 1);
        // The gear's click must not also reach the button under it.
        QCOMPARE(clicks.tap, 2);
    }

    // Hovering over an idle button shows the hints and the gear; while
    // recording or processing, neither.
    void hoverShowsHintsWhenIdle_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("processing");
        QTest::newRow("idle") << false << false;
        QTest::newRow("recording") << true << false;
        QTest::newRow("processing") << false << true;
    }

    void hoverShowsHintsWhenIdle()
    {
        QFETCH(bool, recording);
        QFETCH(bool, processing);
        FABController controller(services());
        controller.updateFABVisibility();
        // Both are set in every row; a row turns on at most one of them.
        controller.setRecording(recording);
        controller.setProcessing(processing);
        QQuickWindow *window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Lets the view catch up with the new state before hovering.
        QCoreApplication::processEvents();

        hoverOver(window, ViewChecks::item(window, "button"));
        QTRY_VERIFY(controller.viewState()->isHovering());
        const bool idle = !recording && !processing;
        QQuickItem *hints = ViewChecks::item(window, "hints");
        QQuickItem *gear = ViewChecks::item(window, "gear");
        // Polled until the value settles, since the opacity need not reach its target within the
        // same event.
        QTRY_COMPARE(hints->opacity(), idle ? 1.0 : 0.0);
        QTRY_COMPARE(gear->opacity(), idle ? 1.0 : 0.0);
        // The stop capsule shows exactly when recording, with or without hover.
        QCOMPARE(ViewChecks::isShown(ViewChecks::item(window, "stopCapsule")), recording);
        // The ring hides while processing.
        QCOMPARE(ViewChecks::item(window, "pulseRing")->isVisible(), !processing);
    }

    // The ring pulses from the first time it shows, draws nothing while its
    // window is hidden, and once processing has hidden it, it rests at the
    // end of a pulse (full size, transparent) with no frames at all. A new
    // layout brings a fresh ring that pulses again.
    void ringPulsesUntilItFirstHides()
    {
        // Here the scheduler decides only when the success look ends; the ring's growth is polled
        // in real time.
        ManualScheduler scheduler;
        FABController controller({m_settings, m_notifications, scheduler, m_compositor});
        auto ringOf = [&controller] {
            return qobject_cast<PulseRing *>(ViewChecks::item(controller.window(), "pulseRing"));
        };
        PulseRing *ring = ringOf();
        QVERIFY(ring);
        // The ring does not pulse before its window has been shown.
        QVERIFY(!ring->isPulsing());

        controller.updateFABVisibility();
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        QVERIFY(ring->isPulsing());
        QTRY_VERIFY(ring->scale() > 1.0);

        // Hiding the window stops the ring, and showing it again starts it again.
        m_settings.setValue(QStringLiteral("fab_hidden"), true);
        controller.updateFABVisibility();
        QVERIFY(!ring->isPulsing());
        m_settings.setValue(QStringLiteral("fab_hidden"), false);
        controller.updateFABVisibility();
        QVERIFY(ring->isPulsing());

        // Processing hides the ring and stops it; the success look that follows keeps it hidden.
        controller.setProcessing(true);
        QTRY_VERIFY(!ring->isVisible());
        QVERIFY(!ring->isPulsing());
        controller.setProcessing(false);
        controller.showSuccess(3.0);
        QTRY_VERIFY(controller.fabState()->showSuccess());
        QVERIFY(!ring->isVisible());
        // The success ends at 3000 ms; the ring shows again but stays still at the end of a pulse.
        scheduler.advance(3000ms);
        QVERIFY(ring->isVisible());
        QVERIFY(!ring->isPulsing());
        QCOMPARE(ring->scale(), PulseRing::kEndScale);
        QCOMPARE(ring->opacity(), 0.0);

        // A new size builds a new window, whose ring starts pulsing once the window is exposed.
        m_settings.setValue(QStringLiteral("fab_size"), 40.0);
        emit m_notifications.fabSizeChanged();
        QVERIFY(ringOf() && ringOf() != ring);
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        QVERIFY(ringOf()->isPulsing());
    }

    // Over one pulse the ring draws `steps` frames, each the exact look at
    // its own moment; between frames the look held trails the smooth growth
    // by less than a step, and no frame moves the edge more than 2 pixels.
    void ringFramesFollowTheGrowth_data()
    {
        QTest::addColumn<double>("diameter");
        QTest::addColumn<int>("steps");
        // The step count for each diameter is checked first, so the frame checks below run with
        // the count the ring really uses.
        QTest::newRow("usual button") << 100.0 << 5;
        QTest::newRow("small button") << 40.0 << 5;
        QTest::newRow("large button") << 300.0 << 15;
    }

    void ringFramesFollowTheGrowth()
    {
        QFETCH(double, diameter);
        QFETCH(int, steps);
        QCOMPARE(PulseRing::stepsFor(diameter), steps);

        // Turns a frame's scale back into how far the growth has gone, from 0 at scale 1 to 1 at
        // kEndScale.
        const auto progressOf = [](const PulseRing::Frame &frame) {
            return (frame.scale - 1) / (PulseRing::kEndScale - 1);
        };
        int frames = 0;
        double previousScale = 1;
        // Walks the pulse frame by frame: each frame gives the phase where the next one starts,
        // and frames counts them.
        for (double phase = 0; phase < 1; ++frames) {
            // Stops the walk if a frame fails to reach the end of the pulse, instead of looping
            // on.
            QVERIFY2(frames < steps, "more frames than steps");
            const PulseRing::Frame frame = PulseRing::frameAt(phase, steps);
            const double growth = PulseRing::eased(phase);
            QCOMPARE(frame.scale, 1 + (PulseRing::kEndScale - 1) * growth);
            // Adding 1 to both sides keeps the comparison away from zero, where the opacity ends
            // and a relative comparison of doubles is strictest.
            QCOMPARE(frame.opacity + 1, PulseRing::kStartOpacity * (1 - growth) + 1);
            // The edge moves by the change of scale times the radius, diameter / 2; 1e-9 allows
            // for rounding.
            QVERIFY((frame.scale - previousScale) * diameter / 2 <= PulseRing::kMaxStepPixels + 1e-9);
            // Each frame must start later than the one before it, which also makes the walk end.
            QVERIFY(frame.nextPhase > phase);
            previousScale = frame.scale;
            phase = frame.nextPhase;
        }
        QCOMPARE(frames, steps);

        // Samples the pulse every 0.005. The held frame may trail the eased growth but never lead
        // it, and it trails by less than one step, for example 1/5 = 0.2 with 5 steps.
        for (double phase = 0; phase < 1; phase += 0.005) {
            const double lag = PulseRing::eased(phase) - progressOf(PulseRing::frameAt(phase, steps));
            QVERIFY2(lag > -1e-9 && lag < 1.0 / steps, qPrintable(QString::number(phase)));
        }
    }

    // The hints and the capsule name the shortcuts the user has, in Linux
    // notation, and follow a change made while the button is up.
    void hintsShowTheStoredShortcuts()
    {
        UserDefaults &defaults = m_settings;
        // The shortcut is stored as JSON with a key code and modifiers; the comparisons below give
        // the text the hints are expected to show for it.
        defaults.setValue(QStringLiteral("shortcut_toggleAgentMode"),
                          QStringLiteral(R"({"carbonKeyCode":12,"carbonModifiers":2560})"));
        FABController controller(services());
        FABViewState *view = controller.viewState();
        QCOMPARE(view->switchHint(), L(QStringLiteral("fab_switch")) + QStringLiteral(" : Alt+Shift+Q"));
        // No recording shortcut is stored here, and the hint expects Alt+Space, the same text as
        // the stop label.
        QCOMPARE(view->talkHint(), L(QStringLiteral("fab_talk")) + QStringLiteral(" : Alt+Space"));
        QCOMPARE(view->stopLabel(), QStringLiteral("Alt+Space"));

        // The change is made while the controller exists and no notification is emitted, so the
        // label is polled until it follows.
        defaults.setValue(QStringLiteral("shortcut_toggleRecording"),
                          QStringLiteral(R"({"carbonKeyCode":2,"carbonModifiers":4096})"));
        QTRY_COMPARE(view->stopLabel(), QStringLiteral("Ctrl+D"));
        QCOMPARE(view->talkHint(), L(QStringLiteral("fab_talk")) + QStringLiteral(" : Ctrl+D"));
    }

    // Every look of the button draws at its window's size; the pictures
    // are written out for a look by eye (see ViewChecks).
    void rendersEachLook_data()
    {
        QTest::addColumn<bool>("agentRunning");
        QTest::addColumn<AgentFABState>("agentState");
        QTest::addColumn<bool>("agentMode");
        QTest::addColumn<bool>("processing");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("hover");
        using S = AgentFABState;
        QTest::newRow("fab-dictee-sleeping") << false << S::Idle << false << false << false << false << false;
        QTest::newRow("fab-dictee-hover") << false << S::Idle << false << false << false << false << true;
        QTest::newRow("fab-dictee-listening") << false << S::Idle << false << false << false << true << false;
        QTest::newRow("fab-dictee-working") << false << S::Idle << false << true << false << false << false;
        QTest::newRow("fab-dictee-success") << false << S::Idle << false << false << true << false << false;
        QTest::newRow("fab-agent-look") << false << S::Idle << true << false << false << false << false;
        QTest::newRow("fab-agent-sleeping") << true << S::Idle << false << false << false << false << false;
        QTest::newRow("fab-agent-listening") << true << S::Listening << false << false << false << true << false;
        QTest::newRow("fab-agent-processing") << true << S::Processing << false << true << false << false << false;
        QTest::newRow("fab-agent-speaking") << true << S::Speaking << false << false << false << false << false;
    }

    void rendersEachLook()
    {
        QFETCH(bool, agentRunning);
        QFETCH(AgentFABState, agentState);
        QFETCH(bool, agentMode);
        QFETCH(bool, processing);
        QFETCH(bool, success);
        QFETCH(bool, recording);
        QFETCH(bool, hover);
        FABController controller(services());
        FABState *state = controller.fabState();
        state->setAgentRunning(agentRunning);
        state->setAgentState(agentState);
        state->setAgentMode(agentMode);
        state->setProcessing(processing);
        state->setShowSuccess(success);
        state->setRecording(recording);
        // Called once, after every flag is set, so the picture matches the whole combination of
        // flags.
        state->updateImage();
        controller.updateFABVisibility();
        QQuickWindow *window = controller.window();
        // The window must be exposed before it can be rendered.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        if (hover) {
            hoverOver(window, ViewChecks::item(window, "button"));
            QTRY_COMPARE(ViewChecks::item(window, "hints")->opacity(), 1.0);
            QTRY_COMPARE(ViewChecks::item(window, "gear")->opacity(), 1.0);
        }
        const QImage image = ViewChecks::rendered(window);
        // The rendering is in device pixels, so the window's 200 by 166 is scaled by the device
        // pixel ratio.
        QCOMPARE(image.size(), QSize(200, 166) * window->devicePixelRatio());
        // At least the round button itself.
        QVERIFY(ViewChecks::visiblePixels(image) > 7000);
        // Each picture is kept under its row's name.
        ViewChecks::keep(image, QString::fromLatin1(QTest::currentDataTag()));
    }
};

TARNEL_TEST(TstFABController)
#include "tst_fabcontroller.moc"
