#include "GlobalKeyMonitor.h"
#include "PrivateXServer.h"
#include "TestRegistry.h"
#include "TextFieldApp.h"
#include "X11Connection.h"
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
        QVERIFY(monitor.isActive());
        // The selection travels on Qt's connection: wait until the server has it.
        XSync(X11Connection::display(), False);

        QVERIFY(XTestKeyboard::typeChord({XK_x}));
        QVERIFY(XTestKeyboard::typeChord({XK_Escape}));
        QVERIFY(XTestKeyboard::typeChord({XK_F12}));
        QTRY_COMPARE(seen, (QList<int>{7, 53, 111}));
        QTRY_COMPARE(other.text(), QStringLiteral("x"));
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

        QVERIFY(XTestKeyboard::typeChord({XK_Escape}));
        // The raw event comes before the window's own.
        QTRY_COMPARE(own.keys, QList<int>{Qt::Key_Escape});
        QVERIFY(seen.isEmpty());
    }
};

TARNEL_TEST_IN_GROUP(TstGlobalKeyMonitor, kPrivateDesktopGroup)
#include "tst_keymonitors.moc"
