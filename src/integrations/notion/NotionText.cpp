/*
 * Turns markdown written by the model into Notion block JSON, one line at a time, and renders
 * Notion blocks, titles and property values back into plain text for the agent. The anonymous
 * helpers build the nested write shape: a block holds its fields under a key named after its type,
 * and its text sits in a rich_text array of one run. Reading goes through JsonRead, so a missing
 * or wrongly typed field reads as empty or absent rather than failing. None of these functions
 * keeps state, and none reads the network or the settings.
 */
#include "integrations/notion/NotionText.h"

#include "integrations/common/JsonRead.h"
#include "core/Localization.h"
#include "integrations/notion/NotionAPI.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// One run carrying only text.content, with no marks or links; reading back uses each run's
// plain_text instead.
QJsonArray richText(const QString &text)
{
    return QJsonArray{QJsonObject{{QStringLiteral("text"), QJsonObject{{QStringLiteral("content"), text}}}}};
}

// Notion nests a block's fields under a key named after its type, so "divider" with {} gives
// {"object":"block","type":"divider","divider":{}}.
QJsonObject block(const QString &type, const QJsonObject &content)
{
    return QJsonObject{{QStringLiteral("object"), QStringLiteral("block")},
                       {QStringLiteral("type"), type},
                       {type, content}};
}

QJsonObject textBlock(const QString &type, const QString &text)
{
    return block(type, QJsonObject{{QStringLiteral("rich_text"), richText(text)}});
}

QJsonObject toDo(const QString &text, bool checked)
{
    return block(QStringLiteral("to_do"),
                 QJsonObject{{QStringLiteral("rich_text"), richText(text)}, {QStringLiteral("checked"), checked}});
}

// Only spaces and tabs: a carriage return left by a CRLF text stays part of
// the line, as the model wrote it.
QString trimSpacesAndTabs(const QString &line)
{
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = line.size();
    // A line holding only blanks ends with start equal to end and gives an empty string, which
    // markdownLineToBlock then drops.
    while (start < end && blank(line.at(start)))
        ++start;
    while (end > start && blank(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

QString joinedPlainText(const QList<QJsonObject> &elements)
{
    // Runs are joined with no separator, so "Hello " and "world" give "Hello world"; a run without
    // plain_text adds nothing.
    QString joined;
    for (const QJsonObject &element : elements)
        joined += JsonRead::text(element, QStringLiteral("plain_text"));
    return joined;
}

QString numberText(double number)
{
    // An integral value within the bound prints with no decimal point (3.0 gives "3"). A
    // fractional value takes the shortest form (2.5 gives "2.5"). NaN fails the first test and
    // infinity fails the bound, so both go to the 'g' form. The bound also keeps the qint64
    // conversion in range.
    if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0)
        return QString::number(qint64(number));
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

// The names of a multi_select's options or of a people list.
QStringList names(const QJsonArray &elements)
{
    QStringList found;
    for (const QJsonValue &element : elements) {
        const std::optional<QString> name = JsonRead::optionalText(element.toObject(), QStringLiteral("name"));
        // Elements without a name text are skipped, so a list made only of unnamed entries shows
        // nothing.
        if (name)
            found << *name;
    }
    return found;
}

// The shown value of one property, or nothing when it is not shown.
std::optional<QString> propertyValue(const QJsonObject &property)
{
    const QString type = JsonRead::text(property, QStringLiteral("type"));
    // The value sits under the key named by "type". A missing or unlisted type falls through to
    // the end and is not shown.
    const QJsonValue value = property.value(type);
    if (type == QLatin1String("rich_text")) {
        const std::optional<QList<QJsonObject>> runs = JsonRead::optionalObjects(value);
        if (!runs || runs->isEmpty())
            return std::nullopt;
        // Only the first run is read: a rich_text of runs "a" and "b" shows "a".
        const QString text = JsonRead::text(runs->first(), QStringLiteral("plain_text"));
        return text.isEmpty() ? std::nullopt : std::optional(text);
    }
    if (type == QLatin1String("select") || type == QLatin1String("status")) {
        if (!value.isObject())
            return std::nullopt;
        return JsonRead::optionalText(value.toObject(), QStringLiteral("name"));
    }
    if (type == QLatin1String("multi_select") || type == QLatin1String("people")) {
        if (!value.isArray())
            return std::nullopt;
        const QStringList found = names(value.toArray());
        return found.isEmpty() ? std::nullopt : std::optional(found.join(QStringLiteral(", ")));
    }
    if (type == QLatin1String("date")) {
        if (!value.isObject())
            return std::nullopt;
        return JsonRead::optionalText(value.toObject(), QStringLiteral("start"));
    }
    if (type == QLatin1String("checkbox")) {
        if (!value.isBool())
            return std::nullopt;
        // The yes and no words come from the localization table, not from Notion.
        return L(value.toBool() ? QStringLiteral("api_yes") : QStringLiteral("api_no"));
    }
    if (type == QLatin1String("number")) {
        if (!value.isDouble())
            return std::nullopt;
        return numberText(value.toDouble());
    }
    if (type == QLatin1String("url") || type == QLatin1String("email")) {
        if (!value.isString())
            return std::nullopt;
        return value.toString();
    }
    // Types not listed here, title among them, give no line; the title is read by extractTitle.
    return std::nullopt;
}

} // namespace

QJsonArray markdownToNotionBlocks(const QString &markdown)
{
    QJsonArray blocks;
    // Splitting keeps empty pieces, so "a\n\nb" gives three lines; the middle one yields no block,
    // leaving two paragraphs.
    for (const QString &line : markdown.split(QLatin1Char('\n'))) {
        if (const std::optional<QJsonObject> converted = markdownLineToBlock(line))
            blocks.append(*converted);
    }
    return blocks;
}

std::optional<QJsonObject> markdownLineToBlock(const QString &line)
{
    static const QRegularExpression numbered(QStringLiteral("^\\d+\\.\\s"));

    const QString trimmed = trimSpacesAndTabs(line);
    if (trimmed.isEmpty())
        return std::nullopt;
    // The tests run in this order and the first match wins. "- [ ] x" becomes a bullet whose text
    // is "[ ] x", and "# x" falls through to a paragraph that keeps its "# ".
    if (trimmed == QLatin1String("---") || trimmed == QLatin1String("***"))
        return block(QStringLiteral("divider"), QJsonObject{});
    if (trimmed.startsWith(QLatin1String("### ")))
        return textBlock(QStringLiteral("heading_3"), trimmed.mid(4));
    if (trimmed.startsWith(QLatin1String("## ")))
        return textBlock(QStringLiteral("heading_2"), trimmed.mid(3));
    if (trimmed.startsWith(QLatin1String("[x] ")) || trimmed.startsWith(QLatin1String("[X] ")))
        return toDo(trimmed.mid(4), true);
    if (trimmed.startsWith(QLatin1String("[ ] ")))
        return toDo(trimmed.mid(4), false);
    if (trimmed.startsWith(QLatin1String("- ")))
        return textBlock(QStringLiteral("bulleted_list_item"), trimmed.mid(2));
    const QRegularExpressionMatch match = numbered.match(trimmed);
    // The match covers the digits, the dot and one whitespace character, so "12. item" drops four
    // characters and leaves "item"; "1.item" stays a paragraph.
    if (match.hasMatch())
        return textBlock(QStringLiteral("numbered_list_item"), trimmed.mid(match.capturedLength()));
    return textBlock(QStringLiteral("paragraph"), trimmed);
}

std::optional<QString> NotionAPI::blockText(const QJsonObject &block)
{
    const QString type = JsonRead::text(block, QStringLiteral("type"));
    const QJsonValue contentValue = block.value(type);
    // A block whose type key holds no object gives nothing.
    if (!contentValue.isObject())
        return std::nullopt;
    const QJsonObject content = contentValue.toObject();
    const std::optional<QList<QJsonObject>> runs = JsonRead::optionalObjects(content.value(QStringLiteral("rich_text")));

    if (type == QLatin1String("to_do")) {
        const bool checked = JsonRead::boolean(content, QStringLiteral("checked"), false);
        // A to_do always gives a line, even with no runs: "[x] " with its trailing space.
        return QString::fromLatin1(checked ? "[x]" : "[ ]") + QLatin1Char(' ') + (runs ? joinedPlainText(*runs) : QString());
    }
    if (runs) {
        const QString joined = joinedPlainText(*runs);
        // A block with rich_text whose runs join to empty text gives nothing.
        return joined.isEmpty() ? std::nullopt : std::optional(joined);
    }
    // A block with no rich_text, such as a divider, shows as its type in brackets: "[divider]".
    return QLatin1Char('[') + type + QLatin1Char(']');
}

QString NotionAPI::extractTitle(const QJsonObject &object)
{
    const QJsonValue properties = object.value(QStringLiteral("properties"));
    if (properties.isObject()) {
        // Properties are visited in the object's key order. The first title-typed property whose
        // first run has non-empty text wins; an empty one lets the search go on.
        for (const QJsonValue &property : properties.toObject()) {
            if (!property.isObject())
                continue;
            const QJsonObject fields = property.toObject();
            if (JsonRead::text(fields, QStringLiteral("type")) != QLatin1String("title"))
                continue;
            const std::optional<QList<QJsonObject>> runs = JsonRead::optionalObjects(fields.value(QStringLiteral("title")));
            if (!runs || runs->isEmpty())
                continue;
            const QString title = JsonRead::text(runs->first(), QStringLiteral("plain_text"));
            if (!title.isEmpty())
                return title;
        }
    }
    // A database's own title: its first run, even when that run is empty.
    const std::optional<QList<QJsonObject>> title = JsonRead::optionalObjects(object.value(QStringLiteral("title")));
    if (title && !title->isEmpty())
        return JsonRead::text(title->first(), QStringLiteral("plain_text"));
    // Last come a top-level "name" text and then the untitled placeholder, so this never returns
    // an empty string except through a database's empty first title run.
    const QString name = JsonRead::text(object, QStringLiteral("name"));
    if (!name.isEmpty())
        return name;
    return QString::fromLatin1(untitled);
}

QString NotionAPI::formatProperties(const QJsonObject &object)
{
    const QJsonValue properties = object.value(QStringLiteral("properties"));
    if (!properties.isObject())
        return QString();
    QStringList parts;
    const QJsonObject all = properties.toObject();
    // Shown values are joined as "Key: value" in key order, e.g. "Status: Done | Tags: a, b". The
    // result is empty when there are no properties or none is shown.
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!it.value().isObject())
            continue;
        if (const std::optional<QString> value = propertyValue(it.value().toObject()))
            parts << it.key() + QStringLiteral(": ") + *value;
    }
    return parts.join(QStringLiteral(" | "));
}
