#include "app/CommandLine.h"

#include <tarnel/BuildConfig.h>

namespace {

const QString kUsage = QStringLiteral("Usage: tarnel [--version] [--help] [URL...]\n"
                                      "Starts Tarnel in the system tray, or hands the URLs to the\n"
                                      "Tarnel already running.\n");

bool isOption(const QString &argument)
{
    return argument.startsWith(QLatin1Char('-')) && argument.size() > 1;
}

const QStringList &knownOptions()
{
    static const QStringList options{QStringLiteral("--version"), QStringLiteral("-v"),
                                     QStringLiteral("--help"), QStringLiteral("-h")};
    return options;
}

} // namespace

std::optional<EarlyExit> handleEarlyOptions(const QStringList &arguments)
{
    const QStringList given = arguments.mid(1);
    const auto has = [&](const char *longName, const char *shortName) {
        return given.contains(QLatin1String(longName)) || given.contains(QLatin1String(shortName));
    };
    // An unknown option wins over --version and --help wherever it stands:
    // a mistyped command line is said to be wrong, never half obeyed.
    for (const QString &argument : given) {
        if (isOption(argument) && !knownOptions().contains(argument)) {
            return EarlyExit{kUsageExitCode, {},
                             QStringLiteral("tarnel: unknown option \"%1\"\n").arg(argument) + kUsage};
        }
    }
    if (has("--version", "-v"))
        return EarlyExit{0, QStringLiteral("Tarnel %1\n").arg(QLatin1String(BuildConfig::version)), {}};
    if (has("--help", "-h"))
        return EarlyExit{0, kUsage, {}};
    return std::nullopt;
}

QList<QUrl> urlArguments(const QStringList &arguments)
{
    QList<QUrl> urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!isOption(arguments.at(i)))
            urls << QUrl(arguments.at(i));
    }
    return urls;
}

QString startupLine(bool trayAvailable, bool floatingButtonShown, const QString &dictationShortcut,
                    const QString &settingsPath)
{
    QString where;
    if (trayAvailable) {
        where = QStringLiteral("Tarnel is running in the system tray");
    } else {
        QStringList ways;
        if (floatingButtonShown)
            ways << QStringLiteral("the floating button");
        if (!dictationShortcut.isEmpty())
            ways << dictationShortcut;
        where = QStringLiteral("Tarnel is running; no system tray is available");
        if (!ways.isEmpty())
            where += QStringLiteral(", use %1").arg(ways.join(QStringLiteral(" and ")));
    }
    // With no tray and the floating button hidden, starting the app again
    // is the one way back to its settings: say so whatever is available.
    return QStringLiteral("%1. Starting Tarnel again opens its settings. Settings file: %2\n").arg(where, settingsPath);
}
