#pragma once

#include <QString>

#include <optional>

// Tarnel's own folders. The *Dir() functions create their folder (mode 0700)
// when missing and return its absolute path; the *DirPath() ones only name it.
namespace Paths {

// The user's settings folder: $XDG_CONFIG_HOME/Tarnel.
QString configDirPath();

// The user's data folder: $XDG_DATA_HOME/Tarnel (databases, skills, notes).
QString dataDirPath();
// The data folder, created when missing. A folder that exists but whose
// mode cannot be set (another owner) is still returned, so what it holds
// can be read; empty only when there is no such folder and none can be made.
QString dataDir();

// The folder private to Tarnel where recordings are made and wait for
// their text: $XDG_STATE_HOME/Tarnel/recordings (~/.local/state when the
// variable is unset). It is on disk, so the speech outlives whatever ends a
// run (a crash, a kill, a lost X server, a logout that empties the runtime
// folder, a power cut) and the next launch can keep it. Launch empties it, so
// it is never a shared folder such as /tmp. Created 0700; empty when it
// cannot be.
QString recordingsDir();

// Deletes everything inside recordingsDir(), keeping the folder, the file
// `except` when it lies there, and the files another running instance
// still writes (see isLockedByWriter).
void emptyRecordingsDir(const QString &except = QString());

// True when another open file holds an exclusive lock (flock) on
// `filePath`, as a recording's writer does while it records, and a running
// instance while the recording waits for its text or is kept for its
// session.
bool isLockedByWriter(const QString &filePath);

// Creates `path` and its missing parents, and sets `path` itself to 0700.
// False when the folder is missing or its mode could not be set.
bool ensurePrivateDir(const QString &path);

// Sets a file Tarnel wrote to 0600.
bool makePrivateFile(const QString &filePath);

// Moves an unreadable file aside to "<path>.unreadable-<UTC stamp>" (with
// "-2", "-3", ... when that name is taken) so that nothing written later
// replaces the user's bytes, and makes the moved file private. Gives the new
// path, or nothing when the file could not be moved.
std::optional<QString> setAsideUnreadableFile(const QString &path);

// True when `path` is a folder in which this process can create and rename
// files (its permissions and its file system allow it).
bool isWritableDir(const QString &path);

} // namespace Paths
