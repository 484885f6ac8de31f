#pragma once

#include <QList>
#include <QString>

#include <optional>

// One group of agent tools that a skill may name in its toolGroups.
struct ToolGroupInfo
{
    QString id;
    QString name; // in the language in force when all() was called
    std::optional<QString> subtitle;
    QString icon; // symbol name

    bool operator==(const ToolGroupInfo &other) const = default;

    // The seven groups in their fixed order, built anew at each call so that
    // the names follow the current language.
    static QList<ToolGroupInfo> all();
};
