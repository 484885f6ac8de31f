/*
 * Checks the pure layout functions of the floating button, each through a data table and with no
 * shared state. Stored sizes become button diameters and diameters become window sizes. Named
 * positions become a window's top left inside a given free area. A custom place becomes a
 * rectangle still reachable on the screens given.
 */
#include "dictation/FABLayout.h"
#include "TestRegistry.h"

#include <QTest>

#include <limits>

class TstFABLayout : public QObject
{
    Q_OBJECT

private slots:
    // The stored size as the appearance page can set it (40 to 100); a
    // value edited by hand into the settings file is brought into that range.
    void buttonSizes_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("button");
        // 0 stands for an absent value and gives the default, 100.
        QTest::newRow("absent or 0") << 0.0 << 100.0;
        QTest::newRow("smallest") << 40.0 << 40.0;
        QTest::newRow("55") << 55.0 << 55.0;
        QTest::newRow("largest") << 100.0 << 100.0;
        QTest::newRow("negative") << -5.0 << 40.0;
        // Anything below 40, down to 39.9, is raised to 40.
        QTest::newRow("just below") << 39.9 << 40.0;
        QTest::newRow("150") << 150.0 << 100.0;
        QTest::newRow("100000") << 100000.0 << 100.0;
        // The largest double is lowered to 100 like any value above it.
        QTest::newRow("largest double") << std::numeric_limits<double>::max() << 100.0;
        QTest::newRow("infinite") << qInf() << 100.0;
        // Minus infinity gives 100, not 40, and NaN gives 100 too: a value that is not finite is
        // treated like an absent one.
        QTest::newRow("minus infinite") << -qInf() << 100.0;
        QTest::newRow("not a number") << qQNaN() << 100.0;
    }

    void buttonSizes()
    {
        QFETCH(double, stored);
        QFETCH(double, button);
        QCOMPARE(FABLayout::buttonSize(stored), button);
    }

    void windowSizes_data()
    {
        QTest::addColumn<double>("button");
        QTest::addColumn<QSize>("window");
        // The window is 66 taller than the button (100 gives 166, 40 gives 106, 150 gives 216) and
        // 200 wide.
        QTest::newRow("default") << 100.0 << QSize(200, 166);
        QTest::newRow("small") << 40.0 << QSize(200, 106);
        QTest::newRow("large") << 150.0 << QSize(200, 216);
        // The width stays 200 while the button plus 6 fits: 194 + 6 = 200, so the window is 200 by
        // 194 + 66 = 260.
        QTest::newRow("widest at 200") << 194.0 << QSize(200, 260);
        // At 200 the button plus 6 passes 200, so the window is 206 by 266.
        QTest::newRow("wider past it") << 200.0 << QSize(206, 266);
    }

    void windowSizes()
    {
        QFETCH(double, button);
        QFETCH(QSize, window);
        QCOMPARE(FABLayout::windowSize(button), window);
    }

    // In a free area from (100, 30) to (1380, 830), window 200 by 166.
    void positions_data()
    {
        QTest::addColumn<QString>("position");
        QTest::addColumn<QPoint>("origin");
        // 20 in from each edge: x = 100 + 20 = 120 and y = 30 + 20 = 50.
        QTest::newRow("top-left") << "top-left" << QPoint(120, 50);
        // Right side: 1380 - 20 - 200 = 1160; the bottom rows use 830 - 20 - 166 = 644.
        QTest::newRow("top-right") << "top-right" << QPoint(1160, 50);
        QTest::newRow("bottom-left") << "bottom-left" << QPoint(120, 644);
        QTest::newRow("bottom-right") << "bottom-right" << QPoint(1160, 644);
        // Centred: x = 100 + (1280 - 200) / 2 = 640 and y = 30 + (800 - 166) / 2 = 347.
        QTest::newRow("center") << "center" << QPoint(640, 347);
        QTest::newRow("center-left") << "center-left" << QPoint(120, 347);
        QTest::newRow("center-right") << "center-right" << QPoint(1160, 347);
        // A custom place is returned as stored, even this far off; bringing it back onto a screen
        // is onScreen's work.
        QTest::newRow("custom, as stored") << "custom" << QPoint(-7, 9000);
        // An unknown or empty name falls back to the bottom right.
        QTest::newRow("unknown") << "middle" << QPoint(1160, 644);
        QTest::newRow("empty") << "" << QPoint(1160, 644);
    }

    void positions()
    {
        QFETCH(QString, position);
        QFETCH(QPoint, origin);
        QCOMPARE(FABLayout::origin(position, QRect(100, 30, 1280, 800), QSize(200, 166), QPoint(-7, 9000)), origin);
    }

    // A custom place is kept while the window's centre is on a screen;
    // left behind by a screen that is gone, it comes back to the nearest
    // place on the main one.
    void customPlaceStaysReachable_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("placed");
        const QSize size(200, 166);
        QTest::newRow("inside") << QRect(QPoint(500, 300), size) << QRect(QPoint(500, 300), size);
        // The window runs past the main screen's right edge, but its centre, x = 1150 + 100 =
        // 1250, is still on the main screen, so it stays.
        QTest::newRow("half over the edge") << QRect(QPoint(1150, 300), size) << QRect(QPoint(1150, 300), size);
        QTest::newRow("on the second screen") << QRect(QPoint(1500, 100), size) << QRect(QPoint(1500, 100), size);
        // Off every screen, the window is brought into the main screen: x is lowered to 1280 - 200
        // = 1080, and y = 300 is already inside, so it stays.
        QTest::newRow("right of every screen") << QRect(QPoint(4000, 300), size) << QRect(QPoint(1080, 300), size);
        // Both coordinates are raised to the main screen's top left, (0, 30).
        QTest::newRow("above and left") << QRect(QPoint(-900, -900), size) << QRect(QPoint(0, 30), size);
        // The window is brought to the main screen, not the second one it sat under: x becomes
        // 1080 and y becomes 30 + 770 - 166 = 634.
        QTest::newRow("below the second screen") << QRect(QPoint(1500, 2000), size) << QRect(QPoint(1080, 634), size);
    }

    void customPlaceStaysReachable()
    {
        QFETCH(QRect, window);
        QFETCH(QRect, placed);
        const QRect main(0, 30, 1280, 770);
        const QRect second(1280, 0, 1920, 1080);
        QCOMPARE(FABLayout::onScreen(window, {main, second}, main), placed);
    }
};

TARNEL_TEST(TstFABLayout)
#include "tst_fablayout.moc"
