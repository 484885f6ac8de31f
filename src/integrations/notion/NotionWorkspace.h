#pragma once

#include "agent/NotionWorkspaceSummary.h"

#include <memory>

class NotionAPI;

// The agent's view of the user's Notion workspace, over the Notion client's
// cache: whether a token is stored, the cached titles as preamble text, and
// the cache's refresh, which reports nothing (a failed refresh keeps the old
// cache and is tried again at the next conversation).
class NotionWorkspace : public NotionWorkspaceSummary
{
public:
    // Over `api` and its cache.
    explicit NotionWorkspace(std::shared_ptr<NotionAPI> api);

    QCoro::Task<bool> hasToken() const override;
    std::optional<QString> workspaceSummary() const override;
    QCoro::Task<void> refreshWorkspaceCache() override;

private:
    std::shared_ptr<NotionAPI> m_api;
};
