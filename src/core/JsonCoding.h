#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// Reading and writing the small JSON lists kept in the settings. A list reads
// as a whole or not at all: one element that cannot be read (a missing
// required key, a value of the wrong type) makes the whole list unreadable.
// Keys the reader does not know are ignored.
namespace JsonCoding {

// Each reader returns false when the object cannot be read because of this
// key; otherwise it stores the value in `out`.

// A string that must be present and not null.
bool readString(const QJsonObject &object, const QString &key, QString &out);
// A string that may be absent or null (then `out` is left as it is).
bool readOptionalString(const QJsonObject &object, const QString &key, QString &out);
bool readOptionalString(const QJsonObject &object, const QString &key, std::optional<QString> &out);
// A JSON true/false that may be absent or null.
bool readOptionalBool(const QJsonObject &object, const QString &key, bool &out);
// A UUID written as its 36-character text, in either case, without braces.
bool readUuid(const QJsonObject &object, const QString &key, QUuid &out);

// The 36-character upper-case text of a UUID, as ids are written.
QString uuidText(const QUuid &id);

// T provides `static std::optional<T> fromJson(const QJsonObject &)` and
// `QJsonObject toJson() const`.
template <typename T>
std::optional<QList<T>> decodeList(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<T> items;
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject())
            return std::nullopt;
        std::optional<T> item = T::fromJson(element.toObject());
        if (!item)
            return std::nullopt;
        items.append(*std::move(item));
    }
    return items;
}

// The compact JSON array of the items, in list order.
template <typename T>
QByteArray encodeList(const QList<T> &items)
{
    QJsonArray array;
    for (const T &item : items)
        array.append(item.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace JsonCoding
