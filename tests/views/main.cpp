#include "TestRegistry.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    return TestRegistry::runRegisteredTests(argc, argv);
}
