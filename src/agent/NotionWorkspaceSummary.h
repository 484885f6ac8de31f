#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// What the agent's first request of a conversation learns about the user's
// Notion workspace. The Notion integration provides the real one; this base
// answers "not connected, nothing known", which is what the agent gets until
// that integration registers itself with the proxy client.
class NotionWorkspaceSummary
{
public:
    virtual ~NotionWorkspaceSummary() = default;

    // True when a non-empty Notion access token is stored. The keyring may
    // take a while to say.
    virtual QCoro::Task<bool> hasToken() const { co_return false; }
    // The cached workspace as preamble text ("[Workspace Notion]" and its
    // pages and databases), or nothing when there is no usable cache. Reads
    // only the cache: no network.
    virtual std::optional<QString> workspaceSummary() const { return std::nullopt; }
    // Refreshes that cache and its time stamp ("notion_workspace_cache_timestamp");
    // never throws, reports nothing.
    virtual QCoro::Task<void> refreshWorkspaceCache() { co_return; }
};
