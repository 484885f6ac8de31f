#include "platform/x11/GlobalKeyMonitor.h"
#include "PrivateXServer.h"
#include "TestRegistry.h"
#include "TextFieldApp.h"
#include "platform/x11/X11Connection.h"
#include "XTestKeyboard.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

class KeyWindow : public QWindow
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

// Whether the keys typed in other applications reach this process.
bool tarnelGetsEveryKey()
{
    return XTestKeyboard::rootKeyEventsSelected(X11Connection::display());
}

} // namespace

class TstGlobalKeyMonitor : public QObject
{
    Q_OBJECT

private slots:
    // It only watches: the application in front still gets every key.
    void seesWhatOtherApplicationsGet()
    {
        TextFieldApp other;
        QVERIFY(other.start());
        QList<int> seen;
        GlobalKeyMonitor monitor([&](int keyCode) { seen << keyCode; });
        QVERIFY(monitor.start());
        QVERIFY(monitor.isActive());
        // The selection travels on Qt's connection: wait until the server has it.
        XSync(X11Connection::display(), False);

        QVERIFY(XTestKeyboard::typeChord({XK_x}));
        QVERIFY(XTestKeyboard::typeChord({XK_Escape}));
        QVERIFY(XTestKeyboard::typeChord({XK_F12}));
        QTRY_COMPARE(seen, (QList<int>{7, 53, 111}));
        QTRY_COMPARE(other.text(), QStringLiteral("x"));
    }

    // What is typed elsewhere reaches Tarnel only while a monitor runs: not
    // before the first start, not after a stop, and not after a second
    // monitor stops while the first still runs.
    void watchesOnlyWhileStarted()
    {
        TextFieldApp other;
        QVERIFY(other.start());
        QList<int> seen, seenBySecond;
        GlobalKeyMonitor monitor([&](int keyCode) { seen << keyCode; });
        GlobalKeyMonitor second([&](int keyCode) { seenBySecond << keyCode; });
        QVERIFY(!monitor.isActive());
        QVERIFY(!tarnelGetsEveryKey());

        // Each key is typed after the selection of the moment reached the
        // server; a key the monitor sees later shows that the earlier ones
        // would have arrived by then.
        const auto type = [](quint32 keysym) {
            XSync(X11Connection::display(), False);
            return XTestKeyboard::typeChord({keysym});
        };
        QVERIFY(type(XK_a));
        QVERIFY(monitor.start());
        QVERIFY(tarnelGetsEveryKey());
        QVERIFY(type(XK_Escape));
        QTRY_COMPARE(seen, QList<int>{53});

        QVERIFY(second.start());
        second.stop();
        QVERIFY(tarnelGetsEveryKey());
        monitor.stop();
        QVERIFY(!tarnelGetsEveryKey());
        QVERIFY(type(XK_b));
        QVERIFY(monitor.start());
        QVERIFY(type(XK_F12));
        QTRY_COMPARE(seen, (QList<int>{53, 111}));
        QVERIFY(seenBySecond.isEmpty());
        QTRY_COMPARE(other.text(), QStringLiteral("ab"));

        monitor.stop();
        QVERIFY(!tarnelGetsEveryKey());
    }

    void leavesTarnelsOwnWindowsAlone()
    {
        KeyWindow own;
        own.resize(100, 100);
        own.show();
        QTRY_VERIFY(own.isExposed());
        own.requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), &own);
        QList<int> seen;
        GlobalKeyMonitor monitor([&](int keyCode) { seen << keyCode; });
        QVERIFY(monitor.start());

        QVERIFY(XTestKeyboard::typeChord({XK_Escape}));
        // The raw event comes before the window's own.
        QTRY_COMPARE(own.keys, QList<int>{Qt::Key_Escape});
        QVERIFY(seen.isEmpty());
    }
};

TARNEL_TEST_IN_GROUP(TstGlobalKeyMonitor, kPrivateDesktopGroup)
#include "tst_keymonitors.moc"
