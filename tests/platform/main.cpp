#include "GuiTestPlatform.h"
#include "TestRegistry.h"

#include <QGuiApplication>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    fallBackToOffscreenWithoutDisplay();
    QGuiApplication app(argc, argv);
    return TestRegistry::runRegisteredTests(argc, argv);
}
