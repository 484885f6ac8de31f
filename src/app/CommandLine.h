#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

// What the command line asks for, read before any window-system connection
// is made so that --version, --help and a mistyped option work on a machine
// without a display.
struct EarlyExit
{
    int exitCode = 0;
    QString out; // for stdout
    QString err; // for stderr
};

// The exit status of a command line that cannot be understood, as the
// usual command-line tools give it.
inline constexpr int kUsageExitCode = 2;

// Options that end the process before the application starts: --version,
// --help, or an option Tarnel does not know (an error with the usage).
// Nothing when the application should start.
std::optional<EarlyExit> handleEarlyOptions(const QStringList &arguments);

// The URLs to open: every argument after the program's name that is not an
// option, in order.
QList<QUrl> urlArguments(const QStringList &arguments);

// The line printed on stderr once the app runs: where it can be reached
// (the tray, or without one the floating button and the dictation
// shortcut), that a second start opens the settings, and where the
// settings file is.
QString startupLine(bool trayAvailable, bool floatingButtonShown, const QString &dictationShortcut,
                    const QString &settingsPath);
