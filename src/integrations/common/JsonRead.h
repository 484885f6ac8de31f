#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Typed reading of service answers and of the agent's tool arguments. A
// member is found by its exact key and has one JSON type: a member of any
// other type counts as absent, and the reader gives its default. Texts are
// returned as they came, never trimmed.
namespace JsonRead {

std::optional<QString> optionalText(const QJsonObject &object, const QString &key);
QString text(const QJsonObject &object, const QString &key, const QString &fallback = QString());

// A JSON number with no fractional part (5 and 5.0, not 5.5); true and
// false are not numbers.
std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key);
qint64 integer(const QJsonObject &object, const QString &key, qint64 fallback);

std::optional<double> optionalNumber(const QJsonObject &object, const QString &key);
double number(const QJsonObject &object, const QString &key, double fallback);

std::optional<bool> optionalBoolean(const QJsonObject &object, const QString &key);
bool boolean(const QJsonObject &object, const QString &key, bool fallback);

std::optional<QJsonObject> optionalObject(const QJsonObject &object, const QString &key);
// The empty object when absent.
QJsonObject object(const QJsonObject &object, const QString &key);

// The empty array when absent.
QJsonArray array(const QJsonObject &object, const QString &key);

// A list of objects; one element of another kind makes the whole list
// count as absent, and then the list is empty.
QList<QJsonObject> objects(const QJsonObject &object, const QString &key);
// The same for a value already taken out: nothing unless it is an array
// whose every element is an object.
std::optional<QList<QJsonObject>> optionalObjects(const QJsonValue &value);

} // namespace JsonRead
