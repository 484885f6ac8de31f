#include "GuiTestPlatform.h"
#include "TestRegistry.h"

#include <QApplication>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>

// The views' QML modules, linked in statically.
Q_IMPORT_QML_PLUGIN(Tarnel_CorePlugin)
Q_IMPORT_QML_PLUGIN(Tarnel_IntegrationsPlugin)

int main(int argc, char *argv[])
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QStandardPaths::setTestModeEnabled(true);
    // The screen checks run under a window manager on an X server of their
    // own, the size of a common laptop screen.
    const QByteArray group = qgetenv(kTestGroupVariable);
    PrivateXServer xServer;
    if (group == kPrivateDesktopGroup && !xServer.start(QSize(1366, 768)))
        return 1;
    // A QApplication: the tests link Qt Widgets, and Qt Test then takes the
    // application object for one.
    QApplication app(argc, argv);
    return TestRegistry::runRegisteredTests(argc, argv, group.constData());
}
