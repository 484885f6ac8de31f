#include "core/JsonCoding.h"

#include <QRegularExpression>

namespace JsonCoding {

bool readString(const QJsonObject &object, const QString &key, QString &out)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readOptionalString(const QJsonObject &object, const QString &key, QString &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readOptionalString(const QJsonObject &object, const QString &key, std::optional<QString> &out)
{
    QString text;
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!readString(object, key, text))
        return false;
    out = std::move(text);
    return true;
}

bool readOptionalBool(const QJsonObject &object, const QString &key, bool &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

bool readUuid(const QJsonObject &object, const QString &key, QUuid &out)
{
    // QUuid alone cannot tell a malformed text from the all-zero id, which
    // is a valid id here, so the form is checked first.
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    QString text;
    if (!readString(object, key, text) || !form.match(text).hasMatch())
        return false;
    out = QUuid::fromString(text);
    return true;
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace JsonCoding
