#include "agent/WellbeingFlagTool.h"

#include "core/UserDefaults.h"

#include <cmath>
#include <optional>

namespace {

std::optional<double> storedNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

QString stringArgument(const QJsonObject &arguments, const QString &key, const QString &fallback)
{
    const QJsonValue value = arguments.value(key);
    return value.isString() ? value.toString() : fallback;
}

} // namespace

namespace WellbeingFlagTool {

QString answer(const QJsonObject &arguments, UserDefaults &defaults, const QDateTime &now)
{
    const QString dateKeyText = QString::fromLatin1(dateKey);
    const QString contextKeyText = QString::fromLatin1(contextKey);
    const QString nothingPending = QStringLiteral("Aucun suivi en cours");

    const QString action = stringArgument(arguments, QStringLiteral("action"), QStringLiteral("check")).toLower();
    if (action == QLatin1String("set")) {
        defaults.setValue(dateKeyText, double(now.toMSecsSinceEpoch()) / 1000.0);
        defaults.setValue(contextKeyText, stringArgument(arguments, QStringLiteral("context"), QStringLiteral("general")));
        return QStringLiteral("Flag enregistre");
    }

    const std::optional<double> setAt = storedNumber(defaults.value(dateKeyText));
    if (!setAt)
        return nothingPending;
    const double elapsedDays = (double(now.toMSecsSinceEpoch()) / 1000.0 - *setAt) / 86400.0;
    const QString context = defaults.stringValue(contextKeyText).value_or(QStringLiteral("general"));
    defaults.remove(dateKeyText);
    defaults.remove(contextKeyText);

    // A stored number too large (or not finite) for a whole count of days is
    // as good as an old flag.
    constexpr double limit = 9.0e15;
    if (!std::isfinite(elapsedDays) || elapsedDays >= limit || elapsedDays <= -limit)
        return nothingPending;
    const qint64 days = qint64(std::trunc(elapsedDays));
    if (days >= reportedDays)
        return nothingPending;
    return QStringLiteral("Suivi en attente depuis %1 jour(s). Contexte: %2. Demande comment la personne va.")
        .arg(days)
        .arg(context);
}

QCoro::Task<QString> run(QJsonObject arguments, UserDefaults &defaults, Clock clock)
{
    const QDateTime now = clock ? clock() : QDateTime::currentDateTimeUtc();
    co_return answer(arguments, defaults, now);
}

} // namespace WellbeingFlagTool
