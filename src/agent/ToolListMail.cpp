#include "agent/ToolList.h"

// The local mail (Maildir) and Gmail. The mail list reads only how many messages to give.

namespace ToolList {

namespace {

// Both drafts take the same fields.
QJsonObject draftParameters()
{
    return {{QStringLiteral("to"), stringParameter(QStringLiteral("Recipient"))},
            {QStringLiteral("subject"), stringParameter(QStringLiteral("Subject"))},
            {QStringLiteral("body"), stringParameter(QStringLiteral("Body"))},
            {QStringLiteral("cc"), stringParameter(QStringLiteral("CC"))}};
}

QStringList draftRequired()
{
    return {QStringLiteral("to"), QStringLiteral("subject"), QStringLiteral("body")};
}

} // namespace

Entries mailTools()
{
    const QString email = QStringLiteral("email");
    return {
        {email,
         makeFunctionTool(QStringLiteral("apple_mail_draft"), QStringLiteral("Create Apple Mail draft"),
                          draftParameters(), draftRequired()),
         {}},
        {email,
         makeFunctionTool(QStringLiteral("apple_mail_list"), QStringLiteral("List recent Apple Mail emails"),
                          {{QStringLiteral("count"), integerParameter(QStringLiteral("Number of emails (max 10)"))}}),
         {}},
        {email,
         makeFunctionTool(QStringLiteral("apple_mail_read"), QStringLiteral("Read Apple Mail by index"),
                          {{QStringLiteral("index"), integerParameter(QStringLiteral("Email index (1=newest)"))}}),
         {}},
        {email,
         makeFunctionTool(QStringLiteral("apple_mail_search"),
                          QStringLiteral("Search Apple Mail by keyword in subject or sender"),
                          {{QStringLiteral("query"), stringParameter(QStringLiteral("Search keyword"))},
                           {QStringLiteral("max_results"), integerParameter(QStringLiteral("Max results"))}},
                          {QStringLiteral("query")}),
         {}},
        {email,
         makeFunctionTool(QStringLiteral("gmail_list_messages"), QStringLiteral("List recent Gmail emails"),
                          {{QStringLiteral("query"), stringParameter(QStringLiteral("Search query"))},
                           {QStringLiteral("max_results"), integerParameter(QStringLiteral("Max results"))}}),
         {}},
        {email,
         makeFunctionTool(QStringLiteral("gmail_read_message"), QStringLiteral("Read Gmail by message_id"),
                          {{QStringLiteral("message_id"), stringParameter(QStringLiteral("Message ID"))}},
                          {QStringLiteral("message_id")}),
         {}},
        {email,
         makeFunctionTool(QStringLiteral("gmail_draft"), QStringLiteral("Create Gmail draft"),
                          draftParameters(), draftRequired()),
         {}},
    };
}

} // namespace ToolList
