#include "agent/ToolList.h"

#include "agent/ToolCatalogue.h"

// The tools acting on this computer, the Drive tools, memory and wellbeing.
// Each definition offers the arguments its tool reads, with the types it
// reads them as: an argument a tool ignores would only mislead the model.

namespace ToolList {

namespace {

ToolEntry memoryEntry()
{
    return {QStringLiteral("system"),
            makeFunctionTool(
                QStringLiteral("memory"), QStringLiteral("Save, search, or list user memories"),
                {{QStringLiteral("action"), stringParameter(QStringLiteral("save, search, or list"))},
                 {QStringLiteral("content"), stringParameter(QStringLiteral("Content to save"))},
                 {QStringLiteral("category"), stringParameter(QStringLiteral("Category: preference, info_perso, "
                                                                             "event, health, work, general"))},
                 {QStringLiteral("query"), stringParameter(QStringLiteral("Search query"))},
                 // The memory tool only accepts a full date-time with its zone.
                 {QStringLiteral("expires_at"), stringParameter(QStringLiteral("Expiry for event memories, ISO "
                                                                               "8601 date-time with time zone"))}},
                {QStringLiteral("action")}),
            {}};
}

Entries desktopTools()
{
    const QString core = QStringLiteral("core");
    const QString navigation = QStringLiteral("navigation");
    const QString system = QStringLiteral("system");
    return {
        // The clipboard tool copies on "copy" and reads on anything else.
        {core,
         makeFunctionTool(QStringLiteral("clipboard"), QStringLiteral("Read clipboard or copy text to it"),
                          {{QStringLiteral("action"), stringParameter(QStringLiteral("read or copy"))},
                           {QStringLiteral("text"), stringParameter(QStringLiteral("Text to copy"))}}),
         {}},
        {core,
         makeFunctionTool(QStringLiteral("system_open_url"), QStringLiteral("Open a URL in default browser"),
                          {{QStringLiteral("url"), stringParameter(QStringLiteral("URL to open"))}},
                          {QStringLiteral("url")}),
         {}},
        // The web group's form tells the model how to search.
        {navigation,
         makeFunctionTool(QStringLiteral("system_web_fetch"), QStringLiteral("Fetch web page content"),
                          {{QStringLiteral("url"), stringParameter(QStringLiteral("URL"))}}, {QStringLiteral("url")}),
         {{QStringLiteral("web"),
           makeFunctionTool(
               QStringLiteral("system_web_fetch"),
               QStringLiteral("Read a web page content and return "
                              "text. Use to search: fetch ")
                   + QLatin1String(ToolCatalogue::webSearchHost) + QStringLiteral("/search?q=... or any URL."),
               {{QStringLiteral("url"), stringParameter(QStringLiteral("URL to fetch"))}}, {QStringLiteral("url")})}}},
        {navigation,
         makeFunctionTool(
             QStringLiteral("system_apple_maps"), QStringLiteral("Apple Maps"),
             {{QStringLiteral("action"), stringParameter(QStringLiteral("search/directions/place"))},
              {QStringLiteral("query"), stringParameter(QStringLiteral("Query (multiple: separate with |)"))},
              {QStringLiteral("destination"), stringParameter(QStringLiteral("Destination"))},
              {QStringLiteral("source"), stringParameter(QStringLiteral("Start"))},
              {QStringLiteral("mode"), stringParameter(QStringLiteral("driving/walking/transit"))}}),
         {{QStringLiteral("travel"),
           makeFunctionTool(
               QStringLiteral("system_apple_maps"), QStringLiteral("Apple Maps"),
               {{QStringLiteral("action"), stringParameter(QStringLiteral("search/directions"))},
                {QStringLiteral("query"), stringParameter(QStringLiteral("Query (multiple: | separated)"))},
                {QStringLiteral("destination"), stringParameter(QStringLiteral("Destination"))},
                {QStringLiteral("source"), stringParameter(QStringLiteral("Start"))},
                {QStringLiteral("mode"), stringParameter(QStringLiteral("driving/walking/transit"))}})}}},
        {system,
         makeFunctionTool(QStringLiteral("system_open_app"), QStringLiteral("Open macOS app"),
                          {{QStringLiteral("app_name"), stringParameter(QStringLiteral("App name"))}},
                          {QStringLiteral("app_name")}),
         {{QStringLiteral("general"),
           makeFunctionTool(QStringLiteral("system_open_app"), QStringLiteral("Open a macOS application"),
                            {{QStringLiteral("app_name"), stringParameter(QStringLiteral("App name"))}},
                            {QStringLiteral("app_name")})}}},
        {system,
         makeFunctionTool(QStringLiteral("system_set_timer"), QStringLiteral("Set timer"),
                          {{QStringLiteral("seconds"), integerParameter(QStringLiteral("Duration"))},
                           {QStringLiteral("label"), stringParameter(QStringLiteral("Label"))}},
                          {QStringLiteral("seconds")}),
         {}},
        {system,
         makeFunctionTool(QStringLiteral("system_write_to_app"),
                          QStringLiteral("Write text into an app (Notes, TextEdit)"),
                          {{QStringLiteral("text"), stringParameter(QStringLiteral("Text to write"))},
                           {QStringLiteral("app_name"), stringParameter(QStringLiteral("Target app name"))},
                           {QStringLiteral("title"), stringParameter(QStringLiteral("Title for Notes"))}},
                          {QStringLiteral("text")}),
         {}},
        // Shortcuts always run without input.
        {system,
         makeFunctionTool(QStringLiteral("system_run_shortcut"), QStringLiteral("Run Siri Shortcut"),
                          {{QStringLiteral("name"), stringParameter(QStringLiteral("Shortcut name"))}},
                          {QStringLiteral("name")}),
         {}},
        // The level stays required so that "set" never falls back to the
        // tool's default level; mute and unmute ignore it.
        {system,
         makeFunctionTool(QStringLiteral("system_volume"), QStringLiteral("Set system volume"),
                          {{QStringLiteral("level"), integerParameter(QStringLiteral("0-100"))},
                           {QStringLiteral("action"), stringParameter(QStringLiteral("set/mute/unmute"))}},
                          {QStringLiteral("level")}),
         {}},
        {system,
         makeFunctionTool(QStringLiteral("apple_notes_read"), QStringLiteral("Search and read Apple Notes"),
                          {{QStringLiteral("query"), stringParameter(QStringLiteral("Search term"))},
                           {QStringLiteral("count"), integerParameter(QStringLiteral("Max results"))}}),
         {}},
        // The reminder tool takes its priority and repetition as words, and
        // always files into the default list.
        {system,
         makeFunctionTool(
             QStringLiteral("apple_reminder_create"), QStringLiteral("Create reminder"),
             {{QStringLiteral("title"), stringParameter(QStringLiteral("Title"))},
              {QStringLiteral("due_date"), stringParameter(QStringLiteral("Due date ISO 8601"))},
              {QStringLiteral("notes"), stringParameter(QStringLiteral("Notes"))},
              {QStringLiteral("priority"), stringParameter(QStringLiteral("high/medium/low"))},
              {QStringLiteral("repeat_frequency"), stringParameter(QStringLiteral("daily/weekly/monthly/yearly"))},
              {QStringLiteral("location"), stringParameter(QStringLiteral("Place that triggers an arrival alert"))},
              {QStringLiteral("early_reminder"),
               stringParameter(QStringLiteral("Extra alert before: 5min/15min/30min/1hour/1day"))}},
             {QStringLiteral("title")}),
         {}},
        memoryEntry(),
        // Offered only through the "wellbeing" tool group.
        {system,
         makeFunctionTool(QStringLiteral("wellbeing_flag"), QStringLiteral("Set/check wellbeing follow-up"),
                          {{QStringLiteral("action"), stringParameter(QStringLiteral("set or check"))},
                           {QStringLiteral("context"), stringParameter(QStringLiteral("Brief context"))}},
                          {QStringLiteral("action")}),
         {}},
        {system,
         makeFunctionTool(QStringLiteral("apple_contact_search"), QStringLiteral("Search contacts"),
                          {{QStringLiteral("name"), stringParameter(QStringLiteral("Name"))}},
                          {QStringLiteral("name")}),
         {}},
    };
}

Entries driveTools()
{
    const QString drive = QStringLiteral("drive");
    return {
        {drive,
         makeFunctionTool(QStringLiteral("drive_search"), QStringLiteral("Search Google Drive"),
                          {{QStringLiteral("query"), stringParameter(QStringLiteral("Query"))},
                           {QStringLiteral("file_type"), stringParameter(QStringLiteral("Type"))}},
                          {QStringLiteral("query")}),
         {}},
        {drive,
         makeFunctionTool(QStringLiteral("drive_list_recent"), QStringLiteral("List recent Drive files"), {}),
         {}},
        {drive,
         makeFunctionTool(QStringLiteral("drive_read_document"), QStringLiteral("Read Drive document"),
                          {{QStringLiteral("file_id"), stringParameter(QStringLiteral("File ID"))}},
                          {QStringLiteral("file_id")}),
         {}},
    };
}

} // namespace

Entries systemTools()
{
    return desktopTools() + driveTools();
}

} // namespace ToolList
