#include "agent/ResponseLanguage.h"

#include "platform/desktop/LanguageRecognizer.h"
#include "core/UserDefaults.h"

#include <QTextBoundaryFinder>

namespace ResponseLanguage {
namespace {

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

} // namespace

QString detectResponseLanguage(const QString &utterance, const UserDefaults &defaults)
{
    const QString appLanguage = defaults.stringValue(QStringLiteral("app_language")).value_or(QStringLiteral("fr"));
    if (characterCount(utterance) < minimumLength)
        return appLanguage;
    const std::optional<QString> language = LanguageRecognizer::dominantLanguage(utterance, appLanguage);
    if (!language)
        return appLanguage;
    static const QStringList rejected{QStringLiteral("ro"), QStringLiteral("ca"), QStringLiteral("oc"),
                                      QStringLiteral("gl")};
    if (rejected.contains(*language))
        return appLanguage;
    return *language;
}

} // namespace ResponseLanguage
