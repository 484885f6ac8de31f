#include "app/TarnelApp.h"

#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "core/ShortcutText.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/desktop/StatusItem.h"
#include "platform/desktop/TerminationSignals.h"
#include "app/UrlRouter.h"
#include "core/UserDefaults.h"

#include <tarnel/BuildConfig.h>

#include <QApplication>
#include <QQuickWindow>
#include <QTextStream>

int TarnelApp::main(int argc, char *argv[])
{
    // Answer --version, --help and a mistyped option before any
    // window-system connection is made, so they work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto early = handleEarlyOptions(arguments)) {
        QTextStream(stdout) << early->out;
        QTextStream(stderr) << early->err;
        return early->exitCode;
    }

    QApplication::setApplicationName(QStringLiteral("Tarnel"));
    QApplication::setOrganizationName(QStringLiteral("Tarnel"));
    QApplication::setDesktopFileName(QString::fromLatin1(BuildConfig::appId));
    QApplication::setApplicationVersion(QString::fromLatin1(BuildConfig::version));
    QApplication::setQuitOnLastWindowClosed(false);
    // Tarnel's windows are small and few: the software renderer starts
    // faster and needs far less memory than a GL context.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // A window asked to redraw waits 5 ms by default before it draws, which
    // costs a second wake-up for every frame; the floating button's ring
    // draws a few frames a second all day. Draw on the next turn of the
    // event loop instead (requests made in the same turn still make one
    // frame). A value set by the user is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");

    QApplication app(argc, argv);

    const QList<QUrl> urls = urlArguments(arguments);
    SingleInstance instance(QString::fromLatin1(BuildConfig::appId));
    if (instance.claim() == SingleInstance::Role::Secondary) {
        if (!instance.handOver(urls)) {
            QTextStream(stderr) << "Tarnel is already running but did not answer.\n";
            return 1;
        }
        return 0;
    }

    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &app,
                     [] { QApplication::quit(); });

    // The services outlive the delegate that uses them, and go before the
    // application object.
    AppContext context;
    AppDelegate appDelegate(context);
    appDelegate.serve(instance);
    appDelegate.applicationDidFinishLaunching();
    if (!urls.isEmpty())
        appDelegate.urlRouter()->openUrls(urls);

    // A tray app shows nothing of itself when the desktop has no tray: say
    // where it is and where its settings live to whoever started it.
    QTextStream(stderr) << startupLine(StatusItem::isTrayAvailable(),
                                       !context.settings().boolValue(QStringLiteral("fab_hidden")),
                                       ShortcutText::textFor(context.settings(), ShortcutText::kToggleRecording),
                                       UserDefaults::defaultFilePath());

    return app.exec();
}
