#pragma once

#include <QString>

#include <optional>

// The applications the desktop offers the user: launchable desktop entries
// of the "applications" folders (DesktopEntry::applicationFolders()), not
// marked NoDisplay, the user's entry hiding the system's of the same id.
namespace InstalledApplications {

struct Match
{
    QString desktopId; // "org.example.App.desktop"
    QString name; // its Name
};

// The application called `name`: the first whose Name is exactly `name`,
// else the first whose Name contains it, letter case aside; folders in
// their order, entries by file name. The name is only compared, never made
// into a path: an empty one, or one with "/" or a leading ".", finds none.
std::optional<Match> findByName(const QString &name);

} // namespace InstalledApplications
