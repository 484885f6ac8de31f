#include "core/TemplateVariable.h"

#include "core/JsonCoding.h"

std::optional<TemplateVariable> TemplateVariable::fromJson(const QJsonObject &object)
{
    using namespace JsonCoding;
    TemplateVariable variable;
    if (!readUuid(object, QStringLiteral("id"), variable.id)
        || !readString(object, QStringLiteral("name"), variable.name)
        || !readString(object, QStringLiteral("value"), variable.value))
        return std::nullopt;
    return variable;
}

QJsonObject TemplateVariable::toJson() const
{
    return {
        {QStringLiteral("id"), JsonCoding::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("value"), value},
    };
}
