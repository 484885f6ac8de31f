/*
 * Checks the agent toast: a small always-on-top window that shows a card for a given number of
 * seconds, fades out, and is destroyed 0.3 s later. Time is driven by a ManualScheduler, so each
 * advance fires the callbacks due by then, and pendingCount shows leftover timers. Windows are
 * watched through QPointer, which turns null once the window is deleted. The helpers find named
 * QML items and read the window's shown property, which goes false when the fade starts while the
 * window still exists. The one CompositorWatch member is passed to every controller built here.
 */
#include "agent/AgentToastController.h"
#include "platform/x11/CompositorWatch.h"
#include "ManualScheduler.h"
#include "TestRegistry.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Finds a QML item by object name; a null window gives null.
QQuickItem *item(QQuickWindow *window, const char *name)
{
    return window ? window->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
}

// Both visible and with shown set; shown goes false when the fade starts, before the window is
// gone.
bool isShown(QQuickWindow *window)
{
    return window && window->isVisible() && window->property("shown").toBool();
}

} // namespace

class TstAgentToast : public QObject
{
    Q_OBJECT

private slots:
    // Up at once, fading out at its duration, gone 0.3 s later.
    void showsForItsDuration()
    {
        ManualScheduler scheduler;
        AgentToastController controller(scheduler, m_compositor);
        // Duration in seconds: 3.0 means the fade starts at 3000 ms.
        controller.show(QStringLiteral("Titre"), QString(), std::nullopt, std::nullopt, 3.0);
        QPointer<QQuickWindow> window = controller.window();
        QVERIFY(isShown(window));
        scheduler.advance(2999ms);
        QVERIFY(isShown(window));
        scheduler.advance(1ms);
        QVERIFY(window);
        QVERIFY(!window->property("shown").toBool());
        // The window is kept during the 300 ms fade.
        QCOMPARE(controller.window(), window.data()); // held until the fade ends
        scheduler.advance(300ms);
        QVERIFY(!window);
        QVERIFY(!controller.window());
        // No timer is left behind.
        QCOMPARE(scheduler.pendingCount(), 0);
    }

    // A second toast within the first's time: the first fades out at once
    // and its timer, when it fires, leaves the second alone.
    void newToastReplacesTheOld()
    {
        ManualScheduler scheduler;
        AgentToastController controller(scheduler, m_compositor);
        controller.show(QStringLiteral("Un"), QString(), std::nullopt, std::nullopt, 3.0);
        QPointer<QQuickWindow> first = controller.window();
        scheduler.advance(1000ms);
        // Second toast at 1000 ms, so its own fade is due at 4000 ms.
        controller.show(QStringLiteral("Deux"), QString(), std::nullopt, std::nullopt, 3.0);
        QPointer<QQuickWindow> second = controller.window();
        QVERIFY(first != second);
        QVERIFY(!first->property("shown").toBool());
        QVERIFY(isShown(second));
        scheduler.advance(300ms);
        QVERIFY(!first);
        // At 3000 ms the first toast's timer fires and must leave the second untouched.
        scheduler.advance(1700ms); // the first's own timer: nothing
        QVERIFY(isShown(second));
        // At 3999 ms still shown; at 4000 ms fading.
        scheduler.advance(999ms);
        QVERIFY(isShown(second));
        scheduler.advance(1ms);
        QVERIFY(!second->property("shown").toBool());
        scheduler.advance(300ms);
        QVERIFY(!second);
    }

    void dismiss()
    {
        ManualScheduler scheduler;
        AgentToastController controller(scheduler, m_compositor);
        // Nothing shown, so no timer is scheduled.
        controller.dismiss(); // nothing up: nothing happens
        QCOMPARE(scheduler.pendingCount(), 0);
        controller.show(QStringLiteral("Un"), QString(), std::nullopt, std::nullopt, 3.0);
        QPointer<QQuickWindow> window = controller.window();
        controller.dismiss();
        // The second dismiss during the fade changes nothing: the window is still gone 300 ms
        // after the first.
        controller.dismiss();
        scheduler.advance(300ms);
        QVERIFY(!window);
        scheduler.advance(5000ms);
        // The 3 s timer from show comes due during this advance and brings nothing back.
        QVERIFY(!controller.window());
    }

    // Which parts the card has.
    void parts_data()
    {
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QVariant>("imageURL");
        QTest::addColumn<QVariant>("icon");
        QTest::addColumn<bool>("subtitleShown");
        QTest::addColumn<bool>("pictureShown");
        QTest::addColumn<bool>("iconShown");
        QTest::newRow("everything") << "Artiste" << QVariant("https://images.example/cover.jpg")
                                    << QVariant("music.note") << true << true << true;
        // An empty subtitle hides the subtitle; an absent image or icon hides that part.
        QTest::newRow("title only") << "" << QVariant() << QVariant() << false << false << false;
        // An empty image address hides the picture, as do a non-address and an icon name the
        // controller does not know.
        QTest::newRow("empty address") << "x" << QVariant("") << QVariant("music.note") << true << false << true;
        QTest::newRow("not an address") << "x" << QVariant("pas une adresse") << QVariant() << true << false << false;
        QTest::newRow("unknown icon") << "x" << QVariant() << QVariant("star.fill") << true << false << false;
    }

    void parts()
    {
        QFETCH(QString, subtitle);
        QFETCH(QVariant, imageURL);
        QFETCH(QVariant, icon);
        QFETCH(bool, subtitleShown);
        QFETCH(bool, pictureShown);
        QFETCH(bool, iconShown);
        ManualScheduler scheduler;
        AgentToastController controller(scheduler, m_compositor);
        // An invalid QVariant means no value, while an empty string still counts as given.
        const auto optional = [](const QVariant &v) { return v.isValid() ? std::optional(v.toString()) : std::nullopt; };
        controller.show(QStringLiteral("Titre"), subtitle, optional(imageURL), optional(icon), 3.0);
        QQuickWindow *window = controller.window();
        QVERIFY(window);
        QCOMPARE(item(window, "subtitle")->isVisible(), subtitleShown);
        QCOMPARE(item(window, "picture")->isVisible(), pictureShown);
        QCOMPARE(item(window, "icon")->isVisible(), iconShown);
    }

    // Top centre of the free area, click-through, never focused; drawn.
    void onScreen()
    {
        ManualScheduler scheduler;
        AgentToastController controller(scheduler, m_compositor);
        controller.show(QStringLiteral("Bohemian Rhapsody"), QStringLiteral("Queen"),
                        QStringLiteral("http://127.0.0.1:1/cover.jpg"), QStringLiteral("music.note"), 3.0);
        QQuickWindow *window = controller.window();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // 340 by 72, centred horizontally and 40 px below the free area's top: on a 1920-wide area
        // at x 0, x = 960 - 170 = 790.
        QCOMPARE(window->geometry(), QRect(area.x() + area.width() / 2 - 170, area.y() + 40, 340, 72));
        QVERIFY(window->flags() & Qt::WindowTransparentForInput);
        QVERIFY(window->flags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(window->flags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(item(window, "title")->property("text").toString(), QStringLiteral("Bohemian Rhapsody"));

        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The content item's first child is the view that fades; waiting for full opacity means
        // the fade-in has finished before the grab.
        QQuickItem *view = window->contentItem()->childItems().value(0);
        QTRY_COMPARE(view->opacity(), 1.0);
        const QImage image = window->grabWindow();
        // The grab is in device pixels, so its size is kSize times the pixel ratio.
        QCOMPARE(image.size(), AgentToastController::kSize * window->devicePixelRatio());
        // The card's dark fill and the green icon are both there.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        // Near-opaque at the centre, where the card's fill is.
        QVERIFY(qAlpha(argb.pixel(argb.width() / 2, argb.height() / 2)) > 200);
        int green = 0;
        for (int y = 0; y < argb.height(); ++y) {
            // Counts green pixels in the 40 rightmost columns, where the icon sits.
            for (int x = argb.width() - 40; x < argb.width(); ++x) {
                const QRgb p = argb.pixel(x, y);
                green += qGreen(p) > 150 && qRed(p) < 120 ? 1 : 0;
            }
        }
        QVERIFY(green > 10);
        // Saves the grab only when this environment variable names a folder.
        const QString folder = qEnvironmentVariable("TARNEL_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            image.save(QDir(folder).filePath(QStringLiteral("agent-toast.png")));
        }
    }

private:
    CompositorWatch m_compositor;
};

TARNEL_TEST(TstAgentToast)
#include "tst_agenttoast.moc"
