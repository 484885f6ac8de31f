#include "GuiTestPlatform.h"
#include "OwnStateDir.h"
#include "TestRegistry.h"

#include <QApplication>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

std::unique_ptr<QObject> makeWithoutAudioServerTest();

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    // Recordings go to a state folder of this executable's own.
    QTemporaryDir stateDir;
    useOwnStateDir(stateDir);
    fallBackToOffscreenWithoutDisplay();
    // As in the app: the small always-on-top windows use the software renderer.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // A QApplication: the tests link Qt Widgets, and Qt Test then takes the
    // application object for one.
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TARNEL_TEST_WITHOUT_AUDIO_SERVER")) {
        std::unique_ptr<QObject> test = makeWithoutAudioServerTest();
        return QTest::qExec(test.get(), argc, argv);
    }
    return TestRegistry::runRegisteredTests(argc, argv);
}
