#include "skills/ToolGroupInfo.h"

#include "core/Localization.h"

QList<ToolGroupInfo> ToolGroupInfo::all()
{
    return {
        {QStringLiteral("web"), L(QStringLiteral("tool_web")), std::nullopt, QStringLiteral("globe")},
        // The mail tools read the user's Maildir and hand drafts to the
        // desktop's mail application; the folder format's name reads the
        // same in every language.
        {QStringLiteral("email"), L(QStringLiteral("tool_email")), QStringLiteral("Maildir"), QStringLiteral("envelope")},
        {QStringLiteral("notion"), L(QStringLiteral("tool_notion")), std::nullopt, QStringLiteral("doc.text")},
        {QStringLiteral("notes"), L(QStringLiteral("tool_notes")), std::nullopt, QStringLiteral("note.text")},
        {QStringLiteral("calendar"), L(QStringLiteral("tool_calendar")), std::nullopt, QStringLiteral("calendar")},
        {QStringLiteral("music"), L(QStringLiteral("tool_music")), std::nullopt, QStringLiteral("music.note")},
        {QStringLiteral("maps"), L(QStringLiteral("tool_maps")), std::nullopt, QStringLiteral("map")},
    };
}
