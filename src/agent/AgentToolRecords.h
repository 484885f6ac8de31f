#pragma once

#include "AgentTool.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

// The agent's 49 tools as the registry holds them: their fixed order, the
// records of the tools that act on this computer (name, category, English
// description, parameter schema), and the assembly of the whole list.
//
// Tool bodies live above the agent (src/tools, src/integrations) and reach
// the registry as records made here with their body, e.g.
//   AgentToolRecords::desktopTool(QStringLiteral("clipboard"), &runClipboard)
// handed in through an AgentToolRegistry provider. A tool that no provider
// supplies keeps the record made here with a body that answers
// "<name>: action impossible.", so the model always gets an answer and the
// turn goes on; the memory and wellbeing-flag tools have their bodies here.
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

// The record of one of the 24 tools acting on this computer ("clipboard",
// "system_open_url", ..., "apple_contact_search"), with its description and
// schema, running `body` (unavailable() when empty). An unknown name gives a
// record without description or parameters.
AgentTool desktopTool(const QString &name, Body body = {});

// The record of one of the 25 service tools (Notion, Spotify, Google
// Calendar, Drive, Gmail) as the registry holds it until the service's own
// record replaces it: name and category, no parameters, running `body`
// (unavailable() when empty).
AgentTool serviceTool(const QString &name, Body body = {});

// The whole list in registry order: for each slot the record of `provided`
// with that name (the last one), else the default record (desktopTool() or
// serviceTool() with its default body). Provided records whose name has no
// slot are left out.
AgentToolList assemble(const AgentToolList &provided);

} // namespace AgentToolRecords
