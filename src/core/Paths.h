#pragma once

#include <QString>

// Tarnel's own folders. Each function creates its folder (mode 0700) when
// missing and returns its absolute path, or an empty string when it cannot be
// created.
namespace Paths {

// The user's data folder: $XDG_DATA_HOME/Tarnel (databases, skills, notes).
QString dataDir();

// A folder private to Tarnel for temporary files (recordings):
// $XDG_RUNTIME_DIR/tarnel, else <cache folder>/tmp. Launch empties it, so it
// is never a shared folder such as /tmp itself.
QString tempDir();

// Deletes everything inside tempDir(), keeping the folder.
void emptyTempDir();

// Creates `path` and its missing parents, and sets `path` itself to 0700.
bool ensurePrivateDir(const QString &path);

// Sets a file Tarnel wrote to 0600.
bool makePrivateFile(const QString &filePath);

} // namespace Paths
