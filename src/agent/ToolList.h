#pragma once

#include "agent/ToolDefinition.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Each of the agent's 49 tools written once: its name, its group in the
// registry and what the model is told about it (description and parameter
// schema, as the request carries them). The registry's records, its order
// and the request catalogue's sets are all made from these; the bodies
// (src/tools, src/integrations, the memory and wellbeing tools here) name
// their tool and get the rest from here.
//
// Built once on first use, never changed afterwards; any thread may read.
struct ToolEntry
{
    // The registry's group: "core", "navigation", "system", "notion",
    // "music", "calendar", "drive" or "email".
    QString group;
    // What a request offers for the tool, and what its registry record says.
    ToolDefinition definition;
    // Other wordings of the same tool that some sets offer, by form:
    // "travel" (the travel set), "general" (the general set), "web" (the web
    // tool group).
    QHash<QString, ToolDefinition> forms;
};

namespace ToolList {

// The 49 names in registry order.
const QStringList &names();

// The tool called `name`; nullptr for a name that is not one of the 49.
const ToolEntry *find(const QString &name);

// The definition of one of the 49 tools, in `form` when one is given (the
// tool must have it): a reference into the table, which lives to the end of
// the process.
const ToolDefinition &definition(const QString &name, const QString &form = {});

// The definitions of `names`, in that order.
ToolDefinitions definitions(const QStringList &names);

// The tools of each file of definitions, for the table.
using Entries = QList<ToolEntry>;
Entries mailTools();
Entries musicTools();
Entries calendarTools();
Entries notionTools();
Entries systemTools();

} // namespace ToolList
