#pragma once

#include "agent/AgentTool.h"

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

class NotionAPI;

// The agent's six Notion tools. Each body reads the model's arguments (a
// value of another type than expected counts as absent), makes its client
// calls, each renewed and repeated once when Notion refused an OAuth token,
// and returns the client's text. Errors escape to the agent's registry.
// Main thread only.
QCoro::Task<QString> runNotionSearch(QJsonObject args, std::shared_ptr<NotionAPI> api);
QCoro::Task<QString> runNotionQueryDatabase(QJsonObject args, std::shared_ptr<NotionAPI> api);
QCoro::Task<QString> runNotionGetContent(QJsonObject args, std::shared_ptr<NotionAPI> api);
QCoro::Task<QString> runNotionCreatePage(QJsonObject args, std::shared_ptr<NotionAPI> api);
QCoro::Task<QString> runNotionUpdatePage(QJsonObject args, std::shared_ptr<NotionAPI> api);
QCoro::Task<QString> runNotionCreateDatabase(QJsonObject args, std::shared_ptr<NotionAPI> api);

// The registry's Notion records, in the registry's order: notion_search,
// notion_query_database, notion_get_content, notion_create_page,
// notion_update_page, notion_create_database. They share `api`; building them
// reads no token or setting.
AgentToolList notionAgentTools(std::shared_ptr<NotionAPI> api);
