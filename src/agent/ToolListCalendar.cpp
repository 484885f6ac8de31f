#include "agent/ToolList.h"

// The local calendars (a folder of iCalendar files) and Google's. The travel
// set offers the two creation tools in its own wording, without calendar
// choice or attendees.

namespace ToolList {

Entries calendarTools()
{
    const QString calendar = QStringLiteral("calendar");
    const QString travel = QStringLiteral("travel");
    return {
        {calendar,
         makeFunctionTool(QStringLiteral("apple_calendar_list"), QStringLiteral("List Apple Calendar events"),
                          {{QStringLiteral("start_date"), stringParameter(QStringLiteral("Start ISO 8601"))},
                           {QStringLiteral("end_date"), stringParameter(QStringLiteral("End ISO 8601"))}}),
         {}},
        {calendar,
         makeFunctionTool(
             QStringLiteral("apple_calendar_create"), QStringLiteral("Create Apple Calendar event"),
             {{QStringLiteral("title"), stringParameter(QStringLiteral("Title"))},
              {QStringLiteral("start_date"), stringParameter(QStringLiteral("Start"))},
              {QStringLiteral("end_date"), stringParameter(QStringLiteral("End"))},
              {QStringLiteral("location"), stringParameter(QStringLiteral("Location"))},
              {QStringLiteral("notes"), stringParameter(QStringLiteral("Notes"))},
              {QStringLiteral("calendar"), stringParameter(QStringLiteral("Calendar name (e.g. Perso, Pro)"))}},
             {QStringLiteral("title"), QStringLiteral("start_date"), QStringLiteral("end_date")}),
         {{travel,
           makeFunctionTool(QStringLiteral("apple_calendar_create"), QStringLiteral("Create an Apple Calendar event"),
                            {{QStringLiteral("title"), stringParameter(QStringLiteral("Event title"))},
                             {QStringLiteral("start_date"), stringParameter(QStringLiteral("Start ISO 8601"))},
                             {QStringLiteral("end_date"), stringParameter(QStringLiteral("End ISO 8601"))},
                             {QStringLiteral("location"), stringParameter(QStringLiteral("Location"))},
                             {QStringLiteral("notes"), stringParameter(QStringLiteral("Notes"))}},
                            {QStringLiteral("title"), QStringLiteral("start_date"), QStringLiteral("end_date")})}}},
        {calendar,
         makeFunctionTool(QStringLiteral("apple_calendar_update"), QStringLiteral("Update Apple Calendar event by ID"),
                          {{QStringLiteral("event_id"), stringParameter(QStringLiteral("Event ID"))},
                           {QStringLiteral("title"), stringParameter(QStringLiteral("New title"))},
                           {QStringLiteral("start_date"), stringParameter(QStringLiteral("New start"))},
                           {QStringLiteral("end_date"), stringParameter(QStringLiteral("New end"))},
                           {QStringLiteral("location"), stringParameter(QStringLiteral("New location"))}},
                          {QStringLiteral("event_id")}),
         {}},
        {calendar,
         makeFunctionTool(QStringLiteral("apple_calendar_delete"), QStringLiteral("Delete Apple Calendar event by ID"),
                          {{QStringLiteral("event_id"), stringParameter(QStringLiteral("Event ID"))}},
                          {QStringLiteral("event_id")}),
         {}},
        {calendar,
         makeFunctionTool(QStringLiteral("calendar_list_events"), QStringLiteral("List Google Calendar events"),
                          {{QStringLiteral("time_min"), stringParameter(QStringLiteral("Start"))},
                           {QStringLiteral("time_max"), stringParameter(QStringLiteral("End"))},
                           {QStringLiteral("max_results"), integerParameter(QStringLiteral("Max"))}}),
         {}},
        {calendar,
         makeFunctionTool(
             QStringLiteral("calendar_create_event"), QStringLiteral("Create Google Calendar event"),
             {{QStringLiteral("summary"), stringParameter(QStringLiteral("Title"))},
              {QStringLiteral("start_datetime"), stringParameter(QStringLiteral("Start"))},
              {QStringLiteral("end_datetime"), stringParameter(QStringLiteral("End"))},
              {QStringLiteral("description"), stringParameter(QStringLiteral("Desc"))},
              {QStringLiteral("location"), stringParameter(QStringLiteral("Location"))},
              {QStringLiteral("attendees"), stringParameter(QStringLiteral("Emails CSV"))}},
             {QStringLiteral("summary"), QStringLiteral("start_datetime"), QStringLiteral("end_datetime")}),
         {{travel,
           makeFunctionTool(
               QStringLiteral("calendar_create_event"), QStringLiteral("Create a Google Calendar event"),
               {{QStringLiteral("summary"), stringParameter(QStringLiteral("Event title"))},
                {QStringLiteral("start_datetime"), stringParameter(QStringLiteral("Start ISO 8601"))},
                {QStringLiteral("end_datetime"), stringParameter(QStringLiteral("End ISO 8601"))},
                {QStringLiteral("description"), stringParameter(QStringLiteral("Description"))},
                {QStringLiteral("location"), stringParameter(QStringLiteral("Location"))}},
               {QStringLiteral("summary"), QStringLiteral("start_datetime"), QStringLiteral("end_datetime")})}}},
        {calendar,
         makeFunctionTool(QStringLiteral("calendar_update_event"), QStringLiteral("Update Google Calendar event"),
                          {{QStringLiteral("event_id"), stringParameter(QStringLiteral("Event ID"))},
                           {QStringLiteral("summary"), stringParameter(QStringLiteral("New title"))},
                           {QStringLiteral("start_datetime"), stringParameter(QStringLiteral("New start"))},
                           {QStringLiteral("end_datetime"), stringParameter(QStringLiteral("New end"))}},
                          {QStringLiteral("event_id")}),
         {}},
        {calendar,
         makeFunctionTool(QStringLiteral("calendar_delete_event"), QStringLiteral("Delete Google Calendar event"),
                          {{QStringLiteral("event_id"), stringParameter(QStringLiteral("Event ID"))}},
                          {QStringLiteral("event_id")}),
         {}},
    };
}

} // namespace ToolList
