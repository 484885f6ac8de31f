#pragma once

#include <QString>

// What Tarnel tells the user when one of its files or folders cannot be used,
// in the language in force (French or English, by the rule of L()).
namespace StorageMessages {

// The notification after an unreadable settings file was kept aside.
QString settingsSetAside(const QString &keptAs);
// The notification after an unreadable skills file was kept aside.
QString skillsSetAside(const QString &keptAs);
// The notification after an unreadable memories database was kept aside.
QString memoriesSetAside(const QString &keptAs);
// The notification at launch for a folder Tarnel cannot write.
QString folderUnwritable(const QString &folder);
// Shown where the user changed a setting that could not be written.
QString settingsNotSaved(const QString &folder);
// Shown on the skills page when the skills file could not be written.
QString skillsNotSaved(const QString &folder);

} // namespace StorageMessages
