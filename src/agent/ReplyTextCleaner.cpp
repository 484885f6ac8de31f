#include "agent/ReplyTextCleaner.h"

#include <QRegularExpression>

#include <array>

namespace {

constexpr QRegularExpression::PatternOptions kUnicode = QRegularExpression::UseUnicodePropertiesOption;

struct Replacement
{
    QRegularExpression pattern;
    QString with;
};

// In this order: a link inside parentheses before a bare link, so that its
// parentheses go with it; addresses before the brackets they may leave.
const std::array<Replacement, 9> &replacements()
{
    static const std::array<Replacement, 9> list = {{
        {QRegularExpression(QStringLiteral(R"(\(\[([^\]]+)\]\([^\)]+\)\))"), kUnicode), QStringLiteral("\\1")},
        {QRegularExpression(QStringLiteral(R"(\[([^\]]+)\]\([^\)]+\))"), kUnicode), QStringLiteral("\\1")},
        {QRegularExpression(QStringLiteral(R"(\(https?://[^\)]+\))"), kUnicode), QString()},
        {QRegularExpression(QStringLiteral(R"(https?://[^\s\)\],"']+)"), kUnicode), QString()},
        {QRegularExpression(QStringLiteral("【[^】]*】"), kUnicode), QString()},
        {QRegularExpression(QStringLiteral(R"(\[\d+(?:,\s*\d+)*\])"), kUnicode), QString()},
        {QRegularExpression(QStringLiteral(R"((?i)source\s*:.*?(\.\s|$))"), kUnicode), QString()},
        {QRegularExpression(QStringLiteral(R"((?i)(selon|d'apres|d'après|according to)\s+[^,]+,\s*)"), kUnicode),
         QString()},
        // Applied last, after the bold marks and empty parentheses go.
        {QRegularExpression(QStringLiteral(R"(\s{2,})"), kUnicode), QStringLiteral(" ")},
    }};
    return list;
}

} // namespace

QString ReplyTextCleaner::cleanReplyText(const QString &text)
{
    const auto &list = replacements();
    QString result = text;
    for (std::size_t i = 0; i + 1 < list.size(); ++i)
        result.replace(list[i].pattern, list[i].with);
    result.remove(QStringLiteral("**"));
    result.remove(QStringLiteral("()"));
    result.replace(list.back().pattern, list.back().with);
    return result;
}

QString ReplyTextCleaner::removeEmoji(const QString &text)
{
    static const QRegularExpression emoji(
        QStringLiteral(R"([\x{200D}\x{FE0E}\x{FE0F}\x{20E3}]|(?![\x{0}-\x{7F}])\p{Emoji})"), kUnicode);
    QString result = text;
    result.remove(emoji);
    return result;
}

qsizetype ReplyTextCleaner::languageTagLength(const QString &text)
{
    static const QRegularExpression tag(QStringLiteral(R"(^\[([a-z]{2})\]\s?)"), kUnicode);
    const QRegularExpressionMatch match = tag.match(text);
    return match.hasMatch() ? match.capturedLength(0) : 0;
}
