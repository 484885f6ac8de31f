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
    // The first-launch test runs the app's launch, which empties Tarnel's
    // recordings folder under XDG_STATE_HOME: a folder of this executable's
    // own.
    QTemporaryDir state;
    if (!state.isValid())
        return 1;
    useOwnStateDir(state);

    const QByteArray group = qgetenv(kTestGroupVariable);
    PrivateXServer xServer;
    PrivateSessionBus sessionBus;
    if (group == kPrivateDesktopGroup && !(xServer.start() && sessionBus.start()))
        return 1;

    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return TestRegistry::runRegisteredTests(argc, argv, group.constData());
}
