/*
 * Adapts the shared Notion client to the agent's workspace summary: token checks go to the
 * client's keychain, the summary comes from the client's cache, and a refresh failure is logged
 * rather than passed on.
 */
#include "integrations/notion/NotionWorkspace.h"

#include "integrations/IntegrationsLog.h"
#include "integrations/notion/NotionAPI.h"
#include "integrations/oauth/NotionOAuth.h"

NotionWorkspace::NotionWorkspace(std::shared_ptr<NotionAPI> api)
    : m_api(std::move(api))
{
}

QCoro::Task<bool> NotionWorkspace::hasToken() const
{
    return hasNotionToken(m_api->keychain());
}

std::optional<QString> NotionWorkspace::workspaceSummary() const
{
    return m_api->workspaceSummary();
}

QCoro::Task<void> NotionWorkspace::refreshWorkspaceCache()
{
    // Keeps the client alive should the owner let go during the request.
    const std::shared_ptr<NotionAPI> api = m_api;
    try {
        QCoro::Task<void> refresh = api->refreshWorkspaceCache();
        // Every exception ends in the catch below, so a caller awaiting the refresh never sees a
        // failure.
        co_await std::move(refresh);
    } catch (...) {
        qCInfo(lcIntegrations).noquote() << "notion workspace cache refresh failed; the previous cache stays:"
                                         << failureText();
    }
}
