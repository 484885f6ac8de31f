#pragma once

#include "agent/AgentToolRegistry.h"

#include <QList>

class AppContext;

// The agent's tool registry is handed the records of the areas that hold
// tool bodies (desktop tools, service tools), which the agent itself sits
// below. The providers store functions only: no record or client is made
// until the registry calls them, and a body reaches the context's services
// only when it runs, so `context` must outlive the registry.
namespace AgentTools {

QList<AgentToolRegistry::Provider> providers(AppContext &context);

} // namespace AgentTools
