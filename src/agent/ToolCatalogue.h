#pragma once

#include "agent/ToolDefinition.h"

class UserDefaults;

// The function tools an agent request offers the model, grouped into the
// seven category tool sets (email, music, calendar, travel, notion, system,
// general). The texts are short on purpose: they go with every request.
// Every definition is a tool's own (ToolList); the sets only choose and
// order them, and the form where a set words a tool its own way.
//
// Definitions used by several sets are built once, on first use (never at
// launch: the agent is made the first time agent mode starts), and shared
// unchanged; they may be read from any thread. Everything else is built
// anew at each call, and every tool set names the chat model it is given.
namespace ToolCatalogue {

// The chat model of every category set: the stored "openai_llm_model",
// else (also when an empty text is stored) "gpt-5.4-mini".
inline constexpr const char *modelKey = "openai_llm_model";
inline constexpr const char *fallbackModel = "gpt-5.4-mini";
QString defaultModel(const UserDefaults &settings);

// The search engine that the web group's page reader suggests to the model;
// it answers plain HTML at /search?q=...
inline constexpr const char *webSearchHost = "www.mojeek.com";

// Shared single definitions.
const ToolDefinition &memoryToolDefinition();
const ToolDefinition &openURLToolDefinition();
const ToolDefinition &writeToAppToolDefinition();
const ToolDefinition &notesReadToolDefinition();

// Shared lists, in the order they are offered.
// notion_search, notion_query_database, notion_get_content,
// notion_create_page, notion_update_page, notion_create_database.
const ToolDefinitions &notionToolDefinitions();
// system_open_app, system_open_url, system_web_fetch, clipboard,
// system_write_to_app, system_set_timer, system_volume, system_run_shortcut,
// apple_notes_read, apple_reminder_create, apple_contact_search,
// system_apple_maps, drive_search, drive_list_recent, drive_read_document.
const ToolDefinitions &systemToolDefinitions();
// The travel wording of notion_search, notion_create_page, notion_get_content.
const ToolDefinitions &travelNotionToolDefinitions();
// The travel wording of apple_calendar_create and calendar_create_event
// (without calendar choice or attendees).
const ToolDefinitions &travelEventToolDefinitions();

// Built at each call.
// A system_open_url definition of the same content as openURLToolDefinition().
ToolDefinition openURLDefinition();
// The web group's system_web_fetch, which tells the model how to search.
ToolDefinition webFetchGroupToolDefinition();
// wellbeing_flag, offered only through the "wellbeing" tool group.
ToolDefinition wellbeingFlagToolDefinition();

// The category sets with builders of their own; the notion and system sets
// are the shared lists followed by the memory definition (see
// ToolsetSelection::categoryToolset). Each ends with, or (general) holds
// once, the shared memory definition.
// Each set names `model` as its chat model.
ToolSet emailToolset(const QString &model); // 8: the local mail (Maildir) and Gmail
ToolSet musicToolset(const QString &model); // 12: Spotify, the desktop players, podcasts
ToolSet calendarToolset(const QString &model); // 9: the local and the Google calendars
ToolSet travelToolset(const QString &model); // 9: maps, notes, Notion and events in travel wording
// 26: open URL, open app, memory, write to app, notes, the Notion list, then
// the calendar and email sets without their memory entries.
ToolSet generalToolset(const QString &model);

} // namespace ToolCatalogue
