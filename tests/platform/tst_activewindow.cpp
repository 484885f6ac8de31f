#include "ActiveWindow.h"
#include "PrivateXServer.h"
#include "TestRegistry.h"

#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>

using MaybeWindow = std::optional<quint32>;
Q_DECLARE_METATYPE(MaybeWindow)

namespace {

// The test plays the window manager on its own X server.
class WindowManager
{
public:
    WindowManager()
        : display(XOpenDisplay(nullptr))
        , root(DefaultRootWindow(display))
        , activeWindow(XInternAtom(display, "_NET_ACTIVE_WINDOW", False))
    {
    }
    ~WindowManager()
    {
        XDeleteProperty(display, root, activeWindow);
        XCloseDisplay(display);
    }

    void announce(MaybeWindow window)
    {
        if (!window) {
            XDeleteProperty(display, root, activeWindow);
        } else {
            const unsigned long value = *window;
            XChangeProperty(display, root, activeWindow, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&value), 1);
        }
        XSync(display, False);
    }

    Display *display;
    Window root;
    Atom activeWindow;
};

} // namespace

class TstActiveWindow : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatTheWindowManagerAnnounces_data()
    {
        QTest::addColumn<MaybeWindow>("announced");
        QTest::addColumn<MaybeWindow>("active");
        QTest::newRow("a window") << MaybeWindow(0x2a00007) << MaybeWindow(0x2a00007);
        QTest::newRow("no window active") << MaybeWindow(0) << MaybeWindow();
        QTest::newRow("nothing announced") << MaybeWindow() << MaybeWindow();
    }

    void readsWhatTheWindowManagerAnnounces()
    {
        QFETCH(MaybeWindow, announced);
        QFETCH(MaybeWindow, active);
        WindowManager manager;
        manager.announce(announced);
        const std::optional<ActiveWindow> current = ActiveWindow::current();
        QCOMPARE(current.has_value(), active.has_value());
        if (active)
            QCOMPARE(current->id(), *active);
    }

    void activationIsARequestToTheWindowManager()
    {
        WindowManager manager;
        XSelectInput(manager.display, manager.root, SubstructureNotifyMask);
        XSync(manager.display, False);

        QVERIFY(ActiveWindow(0x2a00007).activate());
        XSync(manager.display, False);
        QVERIFY(XPending(manager.display) > 0);
        XEvent event;
        XNextEvent(manager.display, &event);
        QCOMPARE(event.type, ClientMessage);
        QCOMPARE(event.xclient.message_type, manager.activeWindow);
        QCOMPARE(event.xclient.window, Window(0x2a00007));
        QCOMPARE(event.xclient.data.l[0], 2L); // as the user's own choice
    }
};

TARNEL_TEST_IN_GROUP(TstActiveWindow, kPrivateDesktopGroup)
#include "tst_activewindow.moc"
