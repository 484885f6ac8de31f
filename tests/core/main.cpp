#include "TestRegistry.h"

#include <QApplication>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>

// The shared views' QML module, linked in statically.
Q_IMPORT_QML_PLUGIN(Tarnel_CorePlugin)

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    // A QApplication: the tests link Qt Widgets, and Qt Test then takes the
    // application object for one.
    QApplication app(argc, argv);
    return TestRegistry::runRegisteredTests(argc, argv);
}
