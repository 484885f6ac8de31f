#include "tools/UnreadableFolder.h"

#include <QDir>

QString unreadableFolderAnswer(const QString &opening, const QString &whose, const QString &folder)
{
    return opening + QStringLiteral("le dossier ") + whose + QStringLiteral(" ne peut pas être lu : ")
        + QDir::toNativeSeparators(folder);
}
