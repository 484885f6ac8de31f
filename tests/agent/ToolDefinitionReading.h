#pragma once

#include "agent/ToolDefinition.h"

#include <QJsonArray>
#include <QStringList>

#include <optional>

// Reading tool definitions back in tests.
namespace ToolDefinitionReading {

inline QJsonObject function(const ToolDefinition &definition)
{
    return definition.value(QStringLiteral("function")).toObject();
}

inline QJsonObject parameters(const ToolDefinition &definition)
{
    return function(definition).value(QStringLiteral("parameters")).toObject();
}

inline QJsonObject properties(const ToolDefinition &definition)
{
    return parameters(definition).value(QStringLiteral("properties")).toObject();
}

// None when the definition has no "required" key at all.
inline std::optional<QStringList> required(const ToolDefinition &definition)
{
    const QJsonObject params = parameters(definition);
    if (!params.contains(QStringLiteral("required")))
        return std::nullopt;
    QStringList names;
    for (const QJsonValue &name : params.value(QStringLiteral("required")).toArray())
        names << name.toString();
    return names;
}

inline QString description(const ToolDefinition &definition)
{
    return function(definition).value(QStringLiteral("description")).toString();
}

inline QStringList names(const ToolDefinitions &definitions)
{
    QStringList result;
    for (const ToolDefinition &definition : definitions)
        result << toolName(definition);
    return result;
}

inline const ToolDefinition *find(const ToolDefinitions &definitions, const QString &name)
{
    for (const ToolDefinition &definition : definitions) {
        if (toolName(definition) == name)
            return &definition;
    }
    return nullptr;
}

// The definition found would live in a list that goes at the end of the
// statement: keep the list in a variable first.
const ToolDefinition *find(const ToolDefinitions &&definitions, const QString &name) = delete;

} // namespace ToolDefinitionReading
