#include "agent/ToolList.h"

// Notion. The travel set offers search, page creation and reading in its own
// wording.

namespace ToolList {

Entries notionTools()
{
    const QString notion = QStringLiteral("notion");
    const QString travel = QStringLiteral("travel");
    return {
        {notion,
         makeFunctionTool(QStringLiteral("notion_search"), QStringLiteral("Search Notion pages"),
                          {{QStringLiteral("query"), stringParameter(QStringLiteral("Search query"))}},
                          {QStringLiteral("query")}),
         {{travel, makeFunctionTool(QStringLiteral("notion_search"), QStringLiteral("Search Notion pages by keyword"),
                                    {{QStringLiteral("query"), stringParameter(QStringLiteral("Search query"))}},
                                    {QStringLiteral("query")})}}},
        {notion,
         makeFunctionTool(QStringLiteral("notion_query_database"),
                          QStringLiteral("Query Notion database with optional filter"),
                          {{QStringLiteral("database_id"), stringParameter(QStringLiteral("Database ID"))},
                           {QStringLiteral("page_size"), integerParameter(QStringLiteral("Max results"))},
                           {QStringLiteral("filter"), stringParameter(QStringLiteral("JSON filter"))}},
                          {QStringLiteral("database_id")}),
         {}},
        {notion,
         makeFunctionTool(QStringLiteral("notion_get_content"), QStringLiteral("Read Notion page content"),
                          {{QStringLiteral("page_id"), stringParameter(QStringLiteral("Page ID"))}},
                          {QStringLiteral("page_id")}),
         {{travel, makeFunctionTool(QStringLiteral("notion_get_content"), QStringLiteral("Read a Notion page content"),
                                    {{QStringLiteral("page_id"), stringParameter(QStringLiteral("Page ID"))}},
                                    {QStringLiteral("page_id")})}}},
        {notion,
         makeFunctionTool(QStringLiteral("notion_create_page"), QStringLiteral("Create Notion page"),
                          {{QStringLiteral("parent_id"), stringParameter(QStringLiteral("Parent ID"))},
                           {QStringLiteral("title"), stringParameter(QStringLiteral("Title"))},
                           {QStringLiteral("content"), stringParameter(QStringLiteral("Content"))},
                           {QStringLiteral("is_database"), booleanParameter(QStringLiteral("Parent is database"))}},
                          {QStringLiteral("parent_id"), QStringLiteral("title")}),
         {{travel,
           makeFunctionTool(QStringLiteral("notion_create_page"), QStringLiteral("Create a Notion page"),
                            {{QStringLiteral("parent_id"), stringParameter(QStringLiteral("Parent ID"))},
                             {QStringLiteral("title"), stringParameter(QStringLiteral("Page title"))},
                             {QStringLiteral("content"), stringParameter(QStringLiteral("Page content"))},
                             {QStringLiteral("is_database"), booleanParameter(QStringLiteral("Parent is database"))}},
                            {QStringLiteral("parent_id"), QStringLiteral("title")})}}},
        {notion,
         makeFunctionTool(QStringLiteral("notion_update_page"), QStringLiteral("Update Notion page"),
                          {{QStringLiteral("page_id"), stringParameter(QStringLiteral("Page ID"))},
                           {QStringLiteral("content"), stringParameter(QStringLiteral("Content to append"))},
                           {QStringLiteral("title"), stringParameter(QStringLiteral("New title"))},
                           {QStringLiteral("properties"), stringParameter(QStringLiteral("JSON properties"))}},
                          {QStringLiteral("page_id")}),
         {}},
        {notion,
         makeFunctionTool(QStringLiteral("notion_create_database"),
                          QStringLiteral("Create a Notion database (table) inside a page"),
                          {{QStringLiteral("parent_id"), stringParameter(QStringLiteral("Parent page ID"))},
                           {QStringLiteral("title"), stringParameter(QStringLiteral("Database title"))},
                           {QStringLiteral("properties"), stringParameter(QStringLiteral("JSON column properties"))}},
                          {QStringLiteral("parent_id"), QStringLiteral("title")}),
         {}},
    };
}

} // namespace ToolList
