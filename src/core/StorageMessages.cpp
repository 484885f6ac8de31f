#include "core/StorageMessages.h"

#include "core/Localization.h"

#include <QDir>

namespace {

QString withPath(const QString &text, const QString &path)
{
    return text.arg(QDir::toNativeSeparators(path));
}

} // namespace

namespace StorageMessages {

QString settingsSetAside(const QString &keptAs)
{
    return withPath(L(QStringLiteral("storage_settings_set_aside")), keptAs);
}

QString skillsSetAside(const QString &keptAs)
{
    return withPath(L(QStringLiteral("storage_skills_set_aside")), keptAs);
}

QString memoriesSetAside(const QString &keptAs)
{
    return withPath(L(QStringLiteral("storage_memories_set_aside")), keptAs);
}

QString folderUnwritable(const QString &folder)
{
    return withPath(L(QStringLiteral("storage_folder_unwritable")), folder);
}

QString settingsNotSaved(const QString &folder)
{
    return withPath(L(QStringLiteral("storage_settings_not_saved")), folder);
}

QString skillsNotSaved(const QString &folder)
{
    return withPath(L(QStringLiteral("storage_skills_not_saved")), folder);
}

} // namespace StorageMessages
