#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

// Tarnel's recordings folder lives under XDG_STATE_HOME, and launch empties
// it. An executable that records or launches gets a state folder of its own,
// apart from the executables running beside it and from the user's.
inline void useOwnStateDir(const QTemporaryDir &dir)
{
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path()));
}
