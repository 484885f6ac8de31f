/*
 * Starts applications from desktop entries and records what identifies their windows.
 * openApplication resolves each id in turn, starts the first launchable entry detached and fills
 * in its class names through windowClasses. ownsWindow later compares a window's process and
 * WM_CLASS against that record.
 */
#include "platform/desktop/Launcher.h"

#include "platform/desktop/DesktopEntry.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

bool LaunchedApplication::ownsWindow(qint64 windowProcessId, const QStringList &windowClass) const
{
    // A zero processId means the start gave no process id, so a window that also reports 0 does
    // not match on it.
    if (processId > 0 && windowProcessId == processId)
        return true;
    for (const QString &name : windowClass) {
        // Empty parts of a window's WM_CLASS are skipped, so they never match.
        if (!name.isEmpty() && windowClasses.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool DesktopLauncher::openUrl(const QUrl &url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

std::optional<LaunchedApplication> DesktopLauncher::openApplication(const QStringList &desktopIds)
{
    for (const QString &id : desktopIds) {
        const std::optional<DesktopEntry> entry = DesktopEntry::find(id);
        if (!entry || !entry->isLaunchable())
            continue;
        const QStringList command = entry->commandLine();
        const QString folder = entry->value(QStringLiteral("Path"));
        // The first installed one is the user's application of this kind:
        // when it cannot start, no other one stands in for it.
        LaunchedApplication launched;
        // The first element of the command line is dropped, since the program is passed on its
        // own. A relative or missing Path gives an empty working directory, which starts the
        // program in this process's current directory.
        if (!QProcess::startDetached(entry->program(), command.mid(1),
                                     QDir::isAbsolutePath(folder) ? folder : QString(), &launched.processId))
            return std::nullopt;
        launched.windowClasses = windowClasses(*entry, id);
        return launched;
    }
    return std::nullopt;
}

QStringList DesktopLauncher::windowClasses(const DesktopEntry &entry, const QString &desktopId)
{
    QStringList names;
    const auto add = [&names](const QString &name) {
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
            names << name;
    };
    add(entry.value(QStringLiteral("StartupWMClass")));
    add(QFileInfo(entry.program()).fileName());
    // chopped(8) removes the 8 characters of ".desktop", so "org.example.App.desktop" gives
    // "org.example.App".
    add(desktopId.endsWith(QLatin1String(".desktop")) ? desktopId.chopped(8) : desktopId);
    return names;
}
