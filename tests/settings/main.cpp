#include "GuiTestPlatform.h"
#include "TestRegistry.h"

#include <QApplication>
#include <QQuickWindow>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    const QByteArray group = qgetenv(kTestGroupVariable);
    PrivateXServer xServer;
    if (!startPrivateDesktopOrFallBack(xServer, group))
        return 1;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // A QApplication: the tests link Qt Widgets, and Qt Test then takes the
    // application object for one.
    QApplication app(argc, argv);
    return TestRegistry::runRegisteredTests(argc, argv, group.constData());
}
