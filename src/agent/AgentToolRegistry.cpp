#include "agent/AgentToolRegistry.h"

#include "agent/AgentLog.h"
#include "agent/AgentToolRecords.h"
#include "agent/ToolError.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Keeps the record alive for as long as its body runs: the body may belong
// to a list that registerTools() replaces meanwhile.
QCoro::Task<QString> runRecord(AgentTool tool, QJsonObject arguments)
{
    co_return co_await tool.execute(std::move(arguments));
}

} // namespace

AgentToolRegistry::AgentToolRegistry(QList<Provider> providers, QObject *parent)
    : QObject(parent)
    , m_providers(std::move(providers))
{
    registerTools();
}

void AgentToolRegistry::addProvider(Provider provider)
{
    m_providers.append(std::move(provider));
    registerTools();
}

void AgentToolRegistry::registerTools()
{
    AgentToolList provided;
    for (const Provider &provider : std::as_const(m_providers))
        provided += provider();
    m_tools = AgentToolRecords::assemble(provided);
    emit toolsChanged();
}

QCoro::Task<QString> AgentToolRegistry::executeTool(QString name, QJsonObject arguments)
{
    // Both sides are in Qt's composed form, so comparing the texts compares
    // canonically equivalent names alike.
    const QString wanted = name.normalized(QString::NormalizationForm_C);
    for (const AgentTool &tool : std::as_const(m_tools)) {
        if (tool.name.normalized(QString::NormalizationForm_C) != wanted)
            continue;
        qCInfo(lcAgent) << "running tool" << tool.name;
        co_return co_await runRecord(tool, std::move(arguments));
    }
    qCWarning(lcAgent) << "no tool named" << name;
    throw ToolError::unknownTool(name);
}
