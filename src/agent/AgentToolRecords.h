#pragma once

#include "agent/AgentTool.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

// The agent's 49 tools as the registry holds them: their fixed order, one
// record per tool made from its definition (ToolList: name, group,
// description and parameter schema) and its body, and the assembly of the
// whole list.
//
// Tool bodies live above the agent (src/tools, src/integrations) and reach
// the registry as records made here with their body, e.g.
//   AgentToolRecords::record(QStringLiteral("clipboard"), &runClipboard)
// handed in through an AgentToolRegistry provider. A tool that no provider
// supplies keeps the record made here with a body that answers
// "<name>: action impossible.", so the model always gets an answer and the
// turn goes on.
namespace AgentToolRecords {

// Runs a tool with the model's arguments and returns the text for the model.
using Body = std::function<QCoro::Task<QString>(QJsonObject arguments)>;

inline constexpr int toolCount = 49;

struct Slot
{
    QString name;
    QString category;
};

// The 49 names and categories in registry order.
const QList<Slot> &registryOrder();

// The category of a tool of the list; empty for an unknown name.
QString categoryOf(const QString &name);

// A body that answers "<name>: action impossible." whatever it is given.
Body unavailable(const QString &name);
// That answer.
QString unavailableAnswer(const QString &name);

// The record of one of the 49 tools: its name, category, description and
// parameter schema as its definition gives them (what a request offers the
// model), running `body` (unavailable() when empty). An unknown name gives a
// record without category, description or parameters.
AgentTool record(const QString &name, Body body = {});

// The whole list in registry order: for each slot the record of `provided`
// with that name (the last one), else record() with its default body.
// Provided records whose name has no slot are left out.
AgentToolList assemble(const AgentToolList &provided);

} // namespace AgentToolRecords
