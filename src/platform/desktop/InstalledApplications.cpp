/*
 * Finds an installed application by its display name. Each applications folder is scanned in
 * order, and only the first entry seen for each desktop id is kept. Entries that are unreadable,
 * not launchable, NoDisplay or without a Name are then dropped. Two passes over the remaining list
 * pick the match.
 */
#include "platform/desktop/InstalledApplications.h"

#include "platform/desktop/DesktopEntry.h"

#include <QDir>
#include <QList>
#include <QSet>

std::optional<InstalledApplications::Match> InstalledApplications::findByName(const QString &name)
{
    // The check runs before any folder is listed, so a rejected name costs no disk access.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return std::nullopt;

    QList<Match> applications;
    QSet<QString> seen;
    for (const QString &folder : DesktopEntry::applicationFolders()) {
        const QStringList ids = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString &id : ids) {
            if (seen.contains(id))
                continue; // an earlier folder's entry of this id counts, launchable or not
            // The id is recorded before its file is read, so an unreadable or hidden entry still
            // shadows the same id in later folders.
            seen.insert(id);
            const std::optional<DesktopEntry> entry = DesktopEntry::read(QDir(folder).filePath(id));
            // Only the exact value "true" hides an entry.
            if (!entry || !entry->isLaunchable() || entry->value(QStringLiteral("NoDisplay")) == QLatin1String("true"))
                continue;
            const QString entryName = entry->value(QStringLiteral("Name"));
            if (!entryName.isEmpty())
                applications << Match{id, entryName};
        }
    }
    // The exact pass covers the whole list before any partial match is tried. For example, with
    // "Files Backup" listed before "Files", looking up "Files" returns "Files".
    for (const Match &application : std::as_const(applications)) {
        if (application.name == name)
            return application;
    }
    for (const Match &application : std::as_const(applications)) {
        if (application.name.contains(name, Qt::CaseInsensitive))
            return application;
    }
    return std::nullopt;
}
