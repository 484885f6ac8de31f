#include "platform/x11/OverlayWindow.h"
#include "platform/x11/CompositorWatch.h"
#include "PrivateXServer.h"
#include "TestRegistry.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <vector>

Q_DECLARE_METATYPE(OverlayWindow::Input)

namespace {

// A plain window that counts the mouse presses it gets.
class PressCounter : public QRasterWindow
{
public:
    int presses = 0;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkCyan); }
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

Display *display()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

std::vector<Atom> atomsOf(QWindow &window, const char *property)
{
    std::vector<Atom> atoms;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display(), window.winId(), XInternAtom(display(), property, False), 0, 64, False,
                           AnyPropertyType, &type, &format, &count, &remaining, &data) == Success && data) {
        const auto *values = reinterpret_cast<const unsigned long *>(data);
        atoms.assign(values, values + count);
        XFree(data);
    }
    return atoms;
}

bool hasState(QWindow &window, const char *state)
{
    const std::vector<Atom> atoms = atomsOf(window, "_NET_WM_STATE");
    return std::find(atoms.begin(), atoms.end(), XInternAtom(display(), state, False)) != atoms.end();
}

void clickAt(QPoint point)
{
    XTestFakeMotionEvent(display(), -1, point.x(), point.y(), CurrentTime);
    XTestFakeButtonEvent(display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(display(), 1, False, CurrentTime);
    XFlush(display());
}

// Well away from where the panels and the floating button of other tests
// show on the same X server.
const QRect kSpot(880, 40, 160, 160);

} // namespace

class TstOverlayWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !display())
            QSKIP("Needs the test X server");
    }

private:
    CompositorWatch m_compositor;

    static void inputKinds_data()
    {
        QTest::addColumn<OverlayWindow::Input>("input");
        QTest::newRow("takes clicks") << OverlayWindow::Input::Accepted;
        QTest::newRow("click-through") << OverlayWindow::Input::PassesThrough;
    }

private slots:
    // On every workspace, above the others, never focused — and still so
    // after being hidden and shown again, since window managers drop the
    // hints of a hidden window.
    void floatsOnEveryWorkspace_data() { inputKinds_data(); }
    void floatsOnEveryWorkspace()
    {
        QFETCH(OverlayWindow::Input, input);
        PressCounter window;
        window.setGeometry(kSpot);
        OverlayWindow::configure(&window, input, m_compositor);
        for (int round = 0; round < 2; ++round) {
            OverlayWindow::orderFront(&window);
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(hasState(window, "_NET_WM_STATE_STICKY"));
            QVERIFY(hasState(window, "_NET_WM_STATE_ABOVE"));
            // Xlib hands 32-bit values back in longs, sign-extended.
            const std::vector<Atom> desktop = atomsOf(window, "_NET_WM_DESKTOP");
            QCOMPARE(desktop.size(), 1u);
            QCOMPARE(desktop.front() & 0xFFFFFFFFUL, OverlayWindow::kAllWorkspaces);
            XWMHints *hints = XGetWMHints(display(), window.winId());
            QVERIFY(hints);
            const bool takesFocus = (hints->flags & InputHint) && hints->input;
            XFree(hints);
            QVERIFY(!takesFocus);
            OverlayWindow::orderOut(&window);
            QVERIFY(!window.isVisible());
        }
    }

    // A click lands on the overlay, or through it on the window below; the
    // window the user works in keeps the focus either way.
    void clicks_data() { inputKinds_data(); }
    void clicks()
    {
        QFETCH(OverlayWindow::Input, input);
        PressCounter focused;
        focused.setGeometry(60, 560, 120, 120);
        focused.show();
        focused.requestActivate();
        QTRY_VERIFY(focused.isActive());

        PressCounter below;
        below.setFlags(Qt::FramelessWindowHint);
        below.setGeometry(kSpot);
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));

        PressCounter overlay;
        overlay.setGeometry(kSpot);
        OverlayWindow::configure(&overlay, input, m_compositor);
        OverlayWindow::orderFront(&overlay);
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        QVERIFY(focused.isActive());

        clickAt(kSpot.center());
        PressCounter &target = input == OverlayWindow::Input::PassesThrough ? below : overlay;
        PressCounter &other = input == OverlayWindow::Input::PassesThrough ? overlay : below;
        QTRY_COMPARE(target.presses, 1);
        QCOMPARE(other.presses, 0);
        // A click that passes through may focus the window it lands on, as
        // any click on that window would.
        QWindow &expectedFocus = input == OverlayWindow::Input::PassesThrough ? static_cast<QWindow &>(below)
                                                                              : focused;
        QTRY_VERIFY(expectedFocus.isActive());
        QVERIFY(!overlay.isActive());
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display(), &focus, &revert);
        QCOMPARE(focus, static_cast<Window>(expectedFocus.winId()));
    }

    void noWindowIsNoCrash()
    {
        OverlayWindow::configure(nullptr, OverlayWindow::Input::Accepted, m_compositor);
        OverlayWindow::orderFront(nullptr);
        OverlayWindow::orderOut(nullptr);
    }
};

// On an X server of its own: it clicks and reads the keyboard focus, which
// the executables running beside it on the shared server move too.
TARNEL_TEST_IN_GROUP(TstOverlayWindow, kPrivateDesktopGroup)
#include "tst_overlaywindow.moc"
