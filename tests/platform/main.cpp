#include "GuiTestPlatform.h"
#include "PrivateSessionBus.h"
#include "TestRegistry.h"

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    const QByteArray group = qgetenv(kTestGroupVariable);
    // The private desktop has a session bus of its own too: the notifier's
    // test holds the notification server's name, which tests running beside
    // it on the shared bus hold as well.
    PrivateXServer xServer;
    PrivateSessionBus sessionBus;
    if (!startPrivateDesktopOrFallBack(xServer, group))
        return 1;
    if (group == kPrivateDesktopGroup && !sessionBus.start())
        return 1;
    // A QApplication: the tests link Qt Widgets, and Qt Test then takes the
    // application object for one.
    QApplication app(argc, argv);
    return TestRegistry::runRegisteredTests(argc, argv, group.constData());
}
