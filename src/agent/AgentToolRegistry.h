#pragma once

#include "agent/AgentTool.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

// The one place where the agent's executable tools live: the 49 records in
// their fixed order (AgentToolRecords), and the execution of a model's
// function call by exact name.
//
// The agent sits below the areas that hold the tool bodies (src/tools,
// src/integrations), so it cannot call their builders itself. Its owner
// hands it providers instead: functions returning an area's records
// (storing them builds nothing). Every registerTools() calls the providers
// again and places their records in the fixed order; a tool no provider
// supplies answers "<name>: action impossible.".
//
// Main thread only.
class AgentToolRegistry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int toolCount READ toolCount NOTIFY toolsChanged)
public:
    using Provider = std::function<AgentToolList()>;

    // A registry over its own providers, with its tools registered.
    explicit AgentToolRegistry(QList<Provider> providers = {}, QObject *parent = nullptr);

    // Adds a provider after the others (its records take the slots of the
    // same names) and registers again.
    void addProvider(Provider provider);

    const AgentToolList &tools() const { return m_tools; }
    int toolCount() const { return int(m_tools.size()); }

    // Builds the records again and publishes the whole list at once. The
    // service connections call it after connecting or disconnecting.
    void registerTools();

    // Runs the first tool whose name equals `name` exactly (case and
    // spacing count) with `arguments` unchanged and returns its text; what
    // the tool throws reaches the caller unchanged. Throws
    // ToolError::unknownTool when no name matches. A call keeps the record
    // it started with when the list is replaced meanwhile.
    QCoro::Task<QString> executeTool(QString name, QJsonObject arguments);

signals:
    void toolsChanged();

private:
    QList<Provider> m_providers;
    AgentToolList m_tools;
};
