#pragma once

#include <functional>

// After a service is connected or disconnected, the agent's tool list is
// rebuilt. The connections call registerTools(); the agent's registry hands
// in its rebuild through setRegistrar() when it is made. Until then the call
// does nothing. Main thread only.
namespace ToolRegistration {

void registerTools();

// Replaces the rebuild; an empty function makes registerTools() do nothing.
void setRegistrar(std::function<void()> registrar);

} // namespace ToolRegistration
