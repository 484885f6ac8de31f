#include "tools/NotesMarkdown.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// A line ending with ":" is a short heading of what follows when it has at
// most this many characters (as the user sees them).
constexpr int kMaxBoldLineCharacters = 59;

bool isLineBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedLine(const QString &line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isLineBlank(line.at(start)))
        ++start;
    while (end > start && isLineBlank(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

int characterCount(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0)
        ++count;
    return count;
}

// Characters that are markup wherever they stand: tags and autolinks,
// entities, links and images, emphasis, code, strike-through, tables, and
// the escape itself.
bool isInlineMarkup(QChar c)
{
    static const QString marks = QStringLiteral("\\<>&[]*_`~|");
    return marks.contains(c);
}

// `text` as literal Markdown. At the start of a line, a heading, quote,
// list, rule or setext underline mark is escaped too, and so is the "." or
// ")" after leading digits (a numbered list).
QString escaped(const QString &text, bool atLineStart)
{
    QString out;
    out.reserve(text.size() + 8);
    qsizetype i = 0;
    if (atLineStart && !text.isEmpty()) {
        // ">" is escaped anywhere, below.
        static const QString lineMarks = QStringLiteral("#+-=");
        if (lineMarks.contains(text.at(0))) {
            out += QLatin1Char('\\');
        } else {
            qsizetype digits = 0;
            while (digits < text.size() && digits < 10 && text.at(digits).isDigit()
                   && text.at(digits).unicode() < 128)
                ++digits;
            if (digits > 0 && digits < text.size()
                && (text.at(digits) == QLatin1Char('.') || text.at(digits) == QLatin1Char(')'))) {
                out += text.left(digits);
                out += QLatin1Char('\\');
                i = digits;
            }
        }
    }
    for (; i < text.size(); ++i) {
        if (isInlineMarkup(text.at(i)))
            out += QLatin1Char('\\');
        out += text.at(i);
    }
    return out;
}

QString markdownLine(const QString &raw)
{
    const QString line = trimmedLine(raw);
    if (line.isEmpty())
        return {};
    if (line.endsWith(QLatin1Char(':')) && characterCount(line) <= kMaxBoldLineCharacters)
        return QStringLiteral("**") + escaped(line, false) + QStringLiteral("**");
    if (line.startsWith(QLatin1String("- ")) || line.startsWith(QStringLiteral("• "))) {
        // Blanks after the mark would make the item's text a code block.
        return QStringLiteral("- ") + escaped(trimmedLine(line.mid(2)), true);
    }
    return escaped(line, true);
}

} // namespace

QString notesMarkdown(const QString &text, const std::optional<QString> &title)
{
    QStringList lines;
    if (title && !title->isEmpty()) {
        QString heading = *title;
        heading.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
        lines << QStringLiteral("# ") + escaped(trimmedLine(heading), true);
    }
    for (const QString &line : text.split(QLatin1Char('\n')))
        lines << markdownLine(line);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString notePlainText(const QString &markdown)
{
    static const QRegularExpression heading(QStringLiteral("^#{1,6}[ \\t]+"));
    static const QRegularExpression boldLine(QStringLiteral("^\\*\\*(.+)\\*\\*$"));
    static const QRegularExpression escape(QStringLiteral("\\\\([!-/:-@\\[-`{-~])"));

    QStringList lines;
    for (QString line : markdown.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line.remove(heading);
        const QRegularExpressionMatch bold = boldLine.match(line);
        if (bold.hasMatch())
            line = bold.captured(1);
        line.replace(escape, QStringLiteral("\\1"));
        lines << line;
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}
