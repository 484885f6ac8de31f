#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Markdown written by the model, turned into Notion blocks: one block per
// non-blank line, recognised by its start ("## ", "- ", "[ ] ", "1. ", ...).
// Inline marks stay in the text as typed; Notion numbers list items itself.
// The reverse direction (Notion objects as plain text) lives on NotionAPI.

// Splits on line feeds only and drops lines that give no block.
QJsonArray markdownToNotionBlocks(const QString &markdown);

// One line as a block; nothing for a line of spaces and tabs.
std::optional<QJsonObject> markdownLineToBlock(const QString &line);
