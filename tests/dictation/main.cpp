#include "GuiTestPlatform.h"
#include "TestRegistry.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

std::unique_ptr<QObject> makeWithoutAudioServerTest();

namespace {

// Recordings go to Tarnel's temporary folder under XDG_RUNTIME_DIR, which the
// other test executables share and may empty while these run. Give this one a
// folder of its own, after pinning the audio server's socket that libpulse
// finds under the old one.
void useOwnRuntimeDir(const QTemporaryDir &dir)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!qEnvironmentVariableIsSet("PULSE_SERVER") && !runtime.isEmpty())
        qputenv("PULSE_SERVER", "unix:" + runtime + "/pulse/native");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir runtimeDir;
    useOwnRuntimeDir(runtimeDir);
    fallBackToOffscreenWithoutDisplay();
    // As in the app: the small always-on-top windows use the software renderer.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TARNEL_TEST_WITHOUT_AUDIO_SERVER")) {
        std::unique_ptr<QObject> test = makeWithoutAudioServerTest();
        return QTest::qExec(test.get(), argc, argv);
    }
    return TestRegistry::runRegisteredTests(argc, argv);
}
