#include "agent/MemoryTool.h"

#include "agent/AgentLog.h"
#include "core/DatabaseManager.h"

#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QStringList>

#include <QCoro/QCoroFuture>

#include <optional>

namespace {

// A value that is absent or not a string counts as absent.
std::optional<QString> stringArgument(const QJsonObject &arguments, const QString &key)
{
    const QJsonValue value = arguments.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString save(const QJsonObject &arguments, DatabaseManager &database)
{
    const std::optional<QString> content = stringArgument(arguments, QStringLiteral("content"));
    if (!content || content->isEmpty())
        return QStringLiteral("Contenu manquant");
    const QString category = stringArgument(arguments, QStringLiteral("category")).value_or(QStringLiteral("general"));
    QDateTime expiresAt;
    if (const std::optional<QString> expiry = stringArgument(arguments, QStringLiteral("expires_at")))
        expiresAt = MemoryTool::expiryDate(*expiry);
    try {
        database.saveMemory(*content, category, expiresAt);
    } catch (const std::exception &error) {
        qCWarning(lcAgent) << "memory tool: save failed:" << error.what();
        return QStringLiteral("Erreur sauvegarde");
    }
    return QStringLiteral("OK");
}

QString search(const QJsonObject &arguments, DatabaseManager &database)
{
    const std::optional<QString> query = stringArgument(arguments, QStringLiteral("query"));
    if (!query || query->isEmpty())
        return QStringLiteral("Query manquante");
    QList<DatabaseManager::FoundMemory> found;
    try {
        found = database.searchMemories(*query, MemoryTool::readLimit);
    } catch (const std::exception &error) {
        qCWarning(lcAgent) << "memory tool: search failed:" << error.what();
        return QStringLiteral("Erreur recherche");
    }
    if (found.isEmpty())
        return QStringLiteral("Aucune memoire trouvee pour: ") + *query;
    QStringList lines;
    for (const DatabaseManager::FoundMemory &memory : found)
        lines << QStringLiteral("%1. [%2] %3").arg(lines.size() + 1).arg(memory.category, memory.content);
    return lines.join(u'\n');
}

QString list(const QJsonObject &arguments, DatabaseManager &database, const QLocale &locale)
{
    const QString category = stringArgument(arguments, QStringLiteral("category")).value_or(QStringLiteral("general"));
    QList<DatabaseManager::CategoryMemory> memories;
    try {
        memories = database.memories(category, MemoryTool::readLimit);
    } catch (const std::exception &error) {
        qCWarning(lcAgent) << "memory tool: listing failed:" << error.what();
        return QStringLiteral("Erreur listing");
    }
    if (memories.isEmpty())
        return QStringLiteral("Aucune memoire dans la categorie ") + category;
    QStringList lines;
    for (const DatabaseManager::CategoryMemory &memory : memories) {
        const QString date = locale.toString(memory.createdAt.toLocalTime().date(), QLocale::ShortFormat);
        lines << QStringLiteral("%1. %2 (%3)").arg(lines.size() + 1).arg(memory.content, date);
    }
    return lines.join(u'\n');
}

} // namespace

namespace MemoryTool {

QDateTime expiryDate(const QString &text)
{
    // Qt reads a date without a zone as local time, and a date alone as
    // midnight; neither is an internet date-time, so the form is checked first.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return {};
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QString answer(const QJsonObject &arguments, DatabaseManager &database, const QLocale &locale)
{
    const QString action = stringArgument(arguments, QStringLiteral("action")).value_or(QString()).toLower();
    if (action == QLatin1String("save"))
        return save(arguments, database);
    if (action == QLatin1String("search"))
        return search(arguments, database);
    if (action == QLatin1String("list"))
        return list(arguments, database, locale);
    return QStringLiteral("Action inconnue. Utilise save, search ou list.");
}

QCoro::Task<QString> run(QJsonObject arguments, DatabaseManager &store)
{
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    // The locale is the user's, read here on the main thread. The work
    // holds copies and the store it is handed, nothing of `store`: at a
    // quit it may still run after `store` went.
    store.runInBackground([promise, arguments, locale = QLocale()](DatabaseManager &database) {
        promise->addResult(answer(arguments, database, locale));
        promise->finish();
    });
    co_return co_await future;
}

} // namespace MemoryTool
