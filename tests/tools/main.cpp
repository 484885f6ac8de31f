#include "PrivateXServer.h"
#include "TestRegistry.h"
#include "core/TextLanguage.h"

#include <QApplication>
#include <QStandardPaths>

#include <ctime>

int main(int argc, char *argv[])
{
    // Calendar times are checked against one known zone with daylight saving,
    // whatever the machine's own.
    qputenv("TZ", "Europe/Paris");
    tzset();
    QStandardPaths::setTestModeEnabled(true);
    // Tools that type into other applications run on an X server of their
    // own, where nothing else moves the keyboard focus.
    const QByteArray group = qgetenv(kTestGroupVariable);
    PrivateXServer xServer;
    if (group == kPrivateDesktopGroup && !xServer.start())
        return 1;
    // The clipboard tool needs a GUI application (offscreen in the suite).
    // A QApplication: the tests link Qt Widgets, and Qt Test then takes the
    // application object for one.
    QApplication app(argc, argv);
    // The answers are checked in French, the tools' own language.
    TextLanguage::setAppLanguage(QStringLiteral("fr"));
    return TestRegistry::runRegisteredTests(argc, argv, group.constData());
}
