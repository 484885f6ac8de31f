#include "agent/ToolDefinition.h"

namespace {

QJsonObject parameter(const char *type, const QString &description)
{
    return QJsonObject{{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("description"), description}};
}

} // namespace

QJsonArray ToolSet::toolsArray() const
{
    QJsonArray array;
    for (const ToolDefinition &tool : tools)
        array.append(tool);
    return array;
}

QStringList ToolSet::toolNames() const
{
    QStringList names;
    names.reserve(tools.size());
    for (const ToolDefinition &tool : tools)
        names << toolName(tool);
    return names;
}

ToolDefinition makeFunctionTool(const QString &name, const QString &description, const QJsonObject &properties,
                                const QStringList &required)
{
    QJsonObject parameters{{QStringLiteral("type"), QStringLiteral("object")},
                           {QStringLiteral("properties"), properties}};
    // An empty "required" array is not the same thing to every model
    // endpoint as no "required" at all; send none.
    if (!required.isEmpty())
        parameters.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    return ToolDefinition{
        {QStringLiteral("type"), QStringLiteral("function")},
        {QStringLiteral("function"),
         QJsonObject{{QStringLiteral("name"), name},
                     {QStringLiteral("description"), description},
                     {QStringLiteral("parameters"), parameters}}},
    };
}

QJsonObject stringParameter(const QString &description)
{
    return parameter("string", description);
}

QJsonObject integerParameter(const QString &description)
{
    return parameter("integer", description);
}

QJsonObject booleanParameter(const QString &description)
{
    return parameter("boolean", description);
}

QString toolName(const ToolDefinition &definition)
{
    return definition.value(QStringLiteral("function")).toObject().value(QStringLiteral("name")).toString();
}
