#pragma once

#include <QString>

// The user's shortcuts: executable files in one folder of Tarnel's, run by
// their exact file name.
namespace ShortcutsFolder {

// The executable of `folder` named exactly `name`; empty when there is none
// or when `name` could reach outside the folder or a hidden file (a
// separator, a leading ".", an empty name).
QString executable(const QString &folder, const QString &name);

} // namespace ShortcutsFolder
