#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// A template variable: "{" + name + "}" in a profile's instructions stands
// for its value. Stored as a JSON object with the keys "id", "name" and
// "value", all required.
struct TemplateVariable
{
    QUuid id;
    QString name;
    QString value;

    static std::optional<TemplateVariable> fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const TemplateVariable &other) const = default;
};
