#pragma once

#include "core/TarnelError.h"

#include <QString>

// A function call that the tool registry cannot run.
class ToolError : public TarnelError
{
public:
    enum class Kind {
        UnknownTool, // no tool has exactly that name
    };

    static ToolError unknownTool(QString name);

    Kind kind() const { return m_kind; }
    // The name the model asked for, unchanged.
    const QString &name() const { return m_name; }
    // "Outil inconnu: <name>"
    QString description() const override;

private:
    ToolError(Kind kind, QString name);

    Kind m_kind;
    QString m_name;
};
