/*
 * Keeps one rebuild function in a function-local static; registerTools calls it only when one is
 * set.
 */
#include "integrations/oauth/ToolRegistration.h"

namespace ToolRegistration {
namespace {

std::function<void()> &registrar()
{
    static std::function<void()> function;
    return function;
}

} // namespace

void registerTools()
{
    if (registrar())
        registrar()();
}

void setRegistrar(std::function<void()> function)
{
    registrar() = std::move(function);
}

} // namespace ToolRegistration
