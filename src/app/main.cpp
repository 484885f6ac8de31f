#include "CommandLine.h"
#include "TerminationSignals.h"

#include <tarnel/BuildConfig.h>

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // Answer --version before any window-system connection is made, so it
    // works on a machine without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString output;
    if (const auto exitCode = handleEarlyOptions(arguments, &output)) {
        QTextStream(stdout) << output;
        return *exitCode;
    }

    QApplication::setApplicationName(QStringLiteral("Tarnel"));
    QApplication::setOrganizationName(QStringLiteral("Tarnel"));
    QApplication::setDesktopFileName(QString::fromLatin1(BuildConfig::appId));
    QApplication::setApplicationVersion(QString::fromLatin1(BuildConfig::version));
    QApplication::setQuitOnLastWindowClosed(false);

    QApplication app(argc, argv);

    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &app,
                     [] { QApplication::quit(); });

    return app.exec();
}
