#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// A rewriting profile: a named set of instructions for rewriting a dictated
// text. Stored as a JSON object whose keys are the field names.
struct CustomPrompt
{
    QUuid id;
    QString name;
    QString systemPrompt;
    QString icon;                          // symbol name
    std::optional<QString> providerOverride; // none: the global rewriting provider
    std::optional<QString> modelOverride;
    QString color = QStringLiteral("orange");
    bool isBuiltIn = false;
    std::optional<QString> builtInKey;     // stable key of a built-in profile
    QString userContext;
    QString userDocuments;

    // The id as written and as looked up: 36 upper-case characters.
    QString idText() const;

    // The instructions handed to the model: systemPrompt, followed by the
    // user's context and reference documents when they hold more than blanks.
    QString fullSystemPrompt() const;

    // "id", "name", "systemPrompt" and "icon" are required; the other keys
    // may be absent or null. Nothing when a key is missing or has the wrong type.
    static std::optional<CustomPrompt> fromJson(const QJsonObject &object);
    // Every field; the optional ones only when present.
    QJsonObject toJson() const;

    bool operator==(const CustomPrompt &other) const = default;
};
