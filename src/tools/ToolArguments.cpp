#include "tools/ToolArguments.h"

#include <cmath>
#include <limits>

QString stringArgument(const QJsonObject &arguments, const QString &key, const QString &fallback)
{
    const QJsonValue value = arguments.value(key);
    return value.isString() ? value.toString() : fallback;
}

int wholeNumberArgument(const QJsonObject &arguments, const QString &key, int fallback)
{
    const QJsonValue value = arguments.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return fallback;
    return int(number);
}
