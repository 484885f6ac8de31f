/*
 * Resolves a shortcut name to an executable regular file directly inside one folder; a name with a
 * separator, a NUL or a leading dot finds nothing.
 */
#include "platform/personal/ShortcutsFolder.h"

#include <QDir>
#include <QFileInfo>

QString ShortcutsFolder::executable(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty() || name.startsWith(QLatin1Char('.'))
        || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return {};
    const QFileInfo info(QDir(folder).filePath(name));
    if (!info.isFile() || !info.isExecutable())
        return {};
    return info.absoluteFilePath();
}
