#include "CommandLine.h"

#include <tarnel/BuildConfig.h>

std::optional<int> handleEarlyOptions(const QStringList &arguments, QString *out)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            *out = QStringLiteral("Tarnel %1\n").arg(QLatin1String(BuildConfig::version));
            return 0;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            *out = QStringLiteral("Usage: tarnel [--version] [--help] [URL...]\n"
                                  "Starts Tarnel in the system tray, or hands the URLs to the\n"
                                  "Tarnel already running.\n");
            return 0;
        }
    }
    return std::nullopt;
}

QList<QUrl> urlArguments(const QStringList &arguments)
{
    QList<QUrl> urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments.at(i).startsWith(QLatin1Char('-')))
            urls << QUrl(arguments.at(i));
    }
    return urls;
}
