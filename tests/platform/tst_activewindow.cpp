/*
 * Tests ActiveWindow on the private X server. The test plays the window manager through a
 * WindowManager helper that opens its own Xlib connection and sets or deletes _NET_ACTIVE_WINDOW
 * on the root window. ActiveWindow::current then reads that property through the application's
 * connection. The tests also read a window's owning process and WM_CLASS, and check that activate
 * sends a _NET_ACTIVE_WINDOW client message to the root.
 */
#include "platform/x11/ActiveWindow.h"
#include "PrivateXServer.h"
#include "ScopedEnvironment.h"
#include "TestRegistry.h"

#include <QCoreApplication>
#include <QTest>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>

using MaybeWindow = std::optional<quint32>;
// Registered so the optional can be a QTest data column.
Q_DECLARE_METATYPE(MaybeWindow)

namespace {

// The test plays the window manager on its own X server.
class WindowManager
{
public:
    // Opens its own connection to $DISPLAY, separate from the application's; the destructor
    // deletes the property so each test starts with nothing announced.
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

    // An empty optional deletes the property; a value is written as one 32-bit item, which Xlib
    // takes from an unsigned long. XSync puts the change on the server before ActiveWindow reads
    // it.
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
        // An announced id of 0 means no window is active, so current() yields nothing.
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

    // The application's own X connection answers: nothing is opened per
    // call, so what $DISPLAY says now does not matter.
    void usesTheApplicationsConnection()
    {
        WindowManager manager;
        manager.announce(0x2a00009);
        // $DISPLAY now points at another display for this scope; current() still answers, proving
        // it uses the existing connection.
        ScopedEnvironment elsewhere("DISPLAY", QByteArray(":4711"));
        const std::optional<ActiveWindow> current = ActiveWindow::current();
        QVERIFY(current);
        QCOMPARE(current->id(), quint32(0x2a00009));
        QVERIFY(current->activate());
    }

    // Who owns a window, as its client says: its process and its classes.
    void tellsTheWindowsOwner()
    {
        QWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A Qt window in this process reports this process's id and two class strings.
        const ActiveWindow ours(quint32(window.winId()));
        QCOMPARE(ours.processId(), QCoreApplication::applicationPid());
        QCOMPARE(ours.windowClass().size(), 2);

        WindowManager manager;
        // A window created bare over the helper's connection has no process or class, giving 0 and
        // an empty list.
        const Window bare = XCreateSimpleWindow(manager.display, manager.root, 0, 0, 10, 10, 0, 0, 0);
        XSync(manager.display, False);
        QCOMPARE(ActiveWindow(quint32(bare)).processId(), 0);
        QCOMPARE(ActiveWindow(quint32(bare)).windowClass(), QStringList());
        XClassHint hint{const_cast<char *>("slowapp"), const_cast<char *>("SlowApp")};
        XSetClassHint(manager.display, bare, &hint);
        XSync(manager.display, False);
        // The class is read back as the instance name, then the class name.
        QCOMPARE(ActiveWindow(quint32(bare)).windowClass(), (QStringList{"slowapp", "SlowApp"}));
        XDestroyWindow(manager.display, bare);
        XSync(manager.display, False);
        // Gone: nothing to tell.
        QCOMPARE(ActiveWindow(quint32(bare)).windowClass(), QStringList());
    }

    void activationIsARequestToTheWindowManager()
    {
        WindowManager manager;
        // Selecting SubstructureNotify on the root lets this connection receive client messages
        // sent to the root with that mask, as activation requests are.
        XSelectInput(manager.display, manager.root, SubstructureNotifyMask);
        XSync(manager.display, False);

        QVERIFY(ActiveWindow(0x2a00007).activate());
        XSync(manager.display, False);
        // Other windows' comings and goings may come first.
        XEvent event;
        // XCheckTypedEvent takes the first ClientMessage in the queue and skips other events.
        QVERIFY(XCheckTypedEvent(manager.display, ClientMessage, &event));
        QCOMPARE(event.xclient.message_type, manager.activeWindow);
        QCOMPARE(event.xclient.window, Window(0x2a00007));
        QCOMPARE(event.xclient.data.l[0], 2L); // as the user's own choice
    }
};

TARNEL_TEST_IN_GROUP(TstActiveWindow, kPrivateDesktopGroup)
#include "tst_activewindow.moc"
