#include "agent/ToolError.h"

ToolError::ToolError(Kind kind, QString name)
    : m_kind(kind)
    , m_name(std::move(name))
{
}

ToolError ToolError::unknownTool(QString name)
{
    return ToolError(Kind::UnknownTool, std::move(name));
}

QString ToolError::description() const
{
    switch (m_kind) {
    case Kind::UnknownTool:
        return QStringLiteral("Outil inconnu: ") + m_name;
    }
    Q_UNREACHABLE();
}
