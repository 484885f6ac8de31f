#include "integrations/common/JsonRead.h"

#include <cmath>

namespace JsonRead {

std::optional<QString> optionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString text(const QJsonObject &object, const QString &key, const QString &fallback)
{
    return optionalText(object, key).value_or(fallback);
}

std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    // Integers that JSON holds exactly; 1e300 is a number but no count.
    constexpr double limit = 9007199254740992.0; // 2^53
    const double number = value.toDouble();
    if (std::trunc(number) != number || std::fabs(number) > limit)
        return std::nullopt;
    return value.toInteger(qint64(number));
}

qint64 integer(const QJsonObject &object, const QString &key, qint64 fallback)
{
    return optionalInteger(object, key).value_or(fallback);
}

std::optional<double> optionalNumber(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

double number(const QJsonObject &object, const QString &key, double fallback)
{
    return optionalNumber(object, key).value_or(fallback);
}

std::optional<bool> optionalBoolean(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

bool boolean(const QJsonObject &object, const QString &key, bool fallback)
{
    return optionalBoolean(object, key).value_or(fallback);
}

std::optional<QJsonObject> optionalObject(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

QJsonObject object(const QJsonObject &object, const QString &key)
{
    return optionalObject(object, key).value_or(QJsonObject());
}

QJsonArray array(const QJsonObject &object, const QString &key)
{
    return object.value(key).toArray();
}

QList<QJsonObject> objects(const QJsonObject &object, const QString &key)
{
    return optionalObjects(object.value(key)).value_or(QList<QJsonObject>());
}

std::optional<QList<QJsonObject>> optionalObjects(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> result;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        result.append(element.toObject());
    }
    return result;
}

} // namespace JsonRead
