#include "StorageMessages.h"

#include "Localization.h"
#include "UserDefaults.h"

#include <QDir>
#include <QLocale>

namespace {

bool inFrench()
{
    return Localization::languageCode(UserDefaults::shared().stringValue(QStringLiteral("app_language")),
                                      QLocale::system().uiLanguages())
        == QLatin1String("fr");
}

QString pick(const QString &fr, const QString &en, const QString &path)
{
    return (inFrench() ? fr : en).arg(QDir::toNativeSeparators(path));
}

} // namespace

namespace StorageMessages {

QString settingsSetAside(const QString &keptAs)
{
    return pick(QStringLiteral("Le fichier de réglages était illisible : il est conservé sous %1 et Tarnel "
                               "repart des réglages par défaut."),
                QStringLiteral("The settings file could not be read: it was kept as %1 and Tarnel started "
                               "from the default settings."),
                keptAs);
}

QString skillsSetAside(const QString &keptAs)
{
    return pick(QStringLiteral("Le fichier des skills était illisible : il est conservé sous %1 et Tarnel "
                               "repart sans skills."),
                QStringLiteral("The skills file could not be read: it was kept as %1 and Tarnel started "
                               "with no skills."),
                keptAs);
}

QString memoriesSetAside(const QString &keptAs)
{
    return pick(QStringLiteral("La base des souvenirs de l'agent était illisible : elle est conservée sous %1 et "
                               "l'agent repart sans souvenirs."),
                QStringLiteral("The agent's memories database could not be read: it was kept as %1 and the agent "
                               "started with no memories."),
                keptAs);
}

QString folderUnwritable(const QString &folder)
{
    return pick(QStringLiteral("Tarnel ne peut pas écrire dans %1 : ce qui y est modifié ne sera pas "
                               "conservé après un redémarrage."),
                QStringLiteral("Tarnel cannot write to %1: changes kept there will be lost after a restart."),
                folder);
}

QString settingsNotSaved(const QString &folder)
{
    return pick(QStringLiteral("Réglage non enregistré : Tarnel ne peut pas écrire dans %1."),
                QStringLiteral("Setting not saved: Tarnel cannot write to %1."), folder);
}

QString skillsNotSaved(const QString &folder)
{
    return pick(QStringLiteral("Skills non enregistrés : Tarnel ne peut pas écrire dans %1. La modification "
                               "sera perdue à la fermeture de Tarnel."),
                QStringLiteral("Skills not saved: Tarnel cannot write to %1. The change will be lost when "
                               "Tarnel quits."),
                folder);
}

} // namespace StorageMessages
