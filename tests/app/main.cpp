#include "OwnStateDir.h"
#include "PrivateSessionBus.h"
#include "PrivateXServer.h"
#include "TestRegistry.h"

#include <QApplication>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    // Launch empties Tarnel's recordings folder under XDG_STATE_HOME. Tests
    // of other areas may run beside this one with their own files there, so
    // this executable gets a state folder of its own.
    QTemporaryDir state;
    if (!state.isValid())
        return 1;
    useOwnStateDir(state);

    // The dictation road types into another application: on an X server of
    // its own, where nothing else moves the keyboard focus, with a session
    // bus of its own, where its notification server waits for nobody.
    const QByteArray group = qgetenv(kTestGroupVariable);
    PrivateXServer xServer;
    PrivateSessionBus sessionBus;
    if (group == kPrivateDesktopGroup && !(xServer.start() && sessionBus.start()))
        return 1;
    // The windows as users see them: under a window manager the class starts
    // itself, on a screen the size of a common laptop's.
    if (group == kWindowManagerGroup && !(xServer.start(QSize(1366, 768)) && sessionBus.start()))
        return 1;
    // Notifications of its own, on the offscreen screen: what the
    // executables beside it post never reaches its notification server.
    if (group == kPrivateBusGroup && !sessionBus.start())
        return 1;

    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return TestRegistry::runRegisteredTests(argc, argv, group.constData());
}
