#include "TestRegistry.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>

// The shared views' QML module, linked in statically.
Q_IMPORT_QML_PLUGIN(Tarnel_CorePlugin)

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    return TestRegistry::runRegisteredTests(argc, argv);
}
