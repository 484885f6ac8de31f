#include "core/Localization.h"

#include "core/LocalizationRows.h"
#include "core/TextLanguage.h"

#include <QHash>
#include <QLocale>

namespace {

struct Texts
{
    QString fr;
    QString en;
};

QString fromStatic(QStringView text)
{
    // The rows live for the whole process, so the strings can point at them
    // instead of copying.
    return QString::fromRawData(reinterpret_cast<const QChar *>(text.utf16()), text.size());
}

// Built on first use; the function-local static makes concurrent first calls
// wait for one construction, and the table is never written afterwards, so
// reads need no lock.
const QHash<QString, Texts> &table()
{
    static const QHash<QString, Texts> rows = [] {
        QHash<QString, Texts> built;
        const auto main = Localization::textRows();
        const auto session = Localization::sessionTextRows();
        built.reserve(qsizetype(main.size() + session.size()));
        for (const auto &source : {main, session}) {
            for (const Localization::TextRow &row : source)
                built.insert(QString::fromLatin1(row.key), Texts{fromStatic(row.fr), fromStatic(row.en)});
        }
        return built;
    }();
    return rows;
}

bool isFrench(const QString &code)
{
    return code == QLatin1String("fr");
}

} // namespace

namespace Localization {

QString languageCode(const std::optional<QString> &appLanguage, const QStringList &preferredLanguages)
{
    if (appLanguage)
        return *appLanguage;
    const QString first = preferredLanguages.isEmpty() ? QStringLiteral("en") : preferredLanguages.first();
    return first.startsWith(QLatin1String("fr"), Qt::CaseSensitive) ? QStringLiteral("fr")
                                                                      : QStringLiteral("en");
}

QString languageInForce()
{
    std::optional<QString> stored = TextLanguage::appLanguage();
    if (stored)
        return *std::move(stored);
    return languageCode(std::nullopt, preferredLanguages());
}

QString textLanguage(const std::optional<QString> &appLanguage, const QStringList &preferredLanguages)
{
    return languageCode(appLanguage, preferredLanguages) == QLatin1String("fr") ? QStringLiteral("fr")
                                                                               : QStringLiteral("en");
}

QStringList preferredLanguages()
{
    return QLocale::system().uiLanguages();
}

QString text(const QString &key, const QString &code)
{
    const auto &rows = table();
    const auto it = rows.constFind(key);
    if (it == rows.cend())
        return key;
    // Rows hold French and English only; any other code reads English.
    return isFrench(code) ? it->fr : it->en;
}

QStringList tableKeys()
{
    return table().keys();
}

} // namespace Localization

QString L(const QString &key)
{
    return Localization::text(key, Localization::languageInForce());
}
