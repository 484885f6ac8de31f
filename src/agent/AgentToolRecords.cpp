#include "agent/AgentToolRecords.h"

#include "agent/AgentLog.h"
#include "agent/ToolList.h"

#include <QHash>

namespace {

// The coroutines take their values as parameters, never through a lambda's
// captures: a lambda coroutine reads its captures from the closure, which
// may be gone before the task ends.
QCoro::Task<QString> impossible(QString name)
{
    co_return AgentToolRecords::unavailableAnswer(name);
}

} // namespace

namespace AgentToolRecords {

const QList<Slot> &registryOrder()
{
    static const QList<Slot> order = [] {
        QList<Slot> list;
        for (const QString &name : ToolList::names())
            list.append({name, ToolList::find(name)->group});
        return list;
    }();
    return order;
}

QString categoryOf(const QString &name)
{
    const ToolEntry *entry = ToolList::find(name);
    return entry ? entry->group : QString();
}

QString unavailableAnswer(const QString &name)
{
    return name + QStringLiteral(": action impossible.");
}

Body unavailable(const QString &name)
{
    return [name](QJsonObject) { return impossible(name); };
}

AgentTool record(const QString &name, Body body)
{
    AgentTool tool;
    tool.id = name;
    tool.name = name;
    if (const ToolEntry *entry = ToolList::find(name)) {
        const QJsonObject function = entry->definition.value(QStringLiteral("function")).toObject();
        tool.category = entry->group;
        tool.description = function.value(QStringLiteral("description")).toString();
        tool.parametersSchema = function.value(QStringLiteral("parameters")).toObject();
    }
    tool.execute = body ? std::move(body) : unavailable(name);
    return tool;
}

AgentToolList assemble(const AgentToolList &provided)
{
    QHash<QString, const AgentTool *> byName;
    for (const AgentTool &tool : provided) {
        if (categoryOf(tool.name).isEmpty()) {
            qCWarning(lcAgent) << "tool record without a place in the registry:" << tool.name;
            continue;
        }
        // A record provided later takes the slot: tests lay their stand-ins
        // over the app's own records.
        byName.insert(tool.name, &tool);
    }

    AgentToolList tools;
    tools.reserve(toolCount);
    for (const Slot &slot : registryOrder()) {
        if (const AgentTool *tool = byName.value(slot.name))
            tools.append(*tool);
        else
            tools.append(record(slot.name));
    }
    return tools;
}

} // namespace AgentToolRecords
