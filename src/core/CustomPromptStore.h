#pragma once

#include "core/CustomPrompt.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class UserDefaults;

// The rewriting profiles: the six built-ins first, then any custom profiles
// found in the stored list. Kept in the settings under "custom_prompts" as a
// JSON array; the built-ins are written once per seeding version, behind the
// flag "builtins_seeded_v4", in the language in force at that moment. Used on
// the main thread.
class CustomPromptStore : public QObject
{
    Q_OBJECT

public:
    struct BuiltInDefinition
    {
        QString builtInKey;
        QString nameKey;         // text table key of the name
        QString icon;
        QString color;
        QString systemPromptKey; // text table key of the instructions; empty: no instructions
    };

    static inline const QString storageKey = QStringLiteral("custom_prompts");
    static inline const QString seededKey = QStringLiteral("builtins_seeded_v4");

    // Loads the stored list from `defaults`, then seeds the built-ins.
    explicit CustomPromptStore(UserDefaults &defaults, QObject *parent = nullptr);

    const QList<CustomPrompt> &prompts() const { return m_prompts; }

    // The profile whose id (upper-case text) equals `key`, else the first one
    // whose builtInKey equals it. Every id is tried before any builtInKey.
    std::optional<CustomPrompt> prompt(const QString &key) const;

    // Replaces the list with the stored one; stored data that are absent or
    // cannot be read leave it as it is.
    void load();
    void save();
    void seedBuiltInPrompts();

    static const QList<BuiltInDefinition> &builtInDefinitions();
    // The fixed id of each built-in, by builtInKey.
    static const QHash<QString, QUuid> &builtInIDs();

signals:
    void promptsChanged();

private:
    void setPrompts(QList<CustomPrompt> prompts);

    UserDefaults &m_defaults;
    QList<CustomPrompt> m_prompts;
};
