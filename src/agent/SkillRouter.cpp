#include "agent/SkillRouter.h"

#include "skills/SkillManager.h"

#include <QSet>

#include <algorithm>

namespace SkillRouter {

namespace {

bool isWordCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Blanks within a line: tab and the space separators. Line breaks are not
// blanks here: a keyword or name split over lines keeps its break.
bool isLineBlank(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

QString fromPoints(const QList<uint> &points, qsizetype start, qsizetype length)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData() + start), length);
}

// Splits at every character for which `separates` holds; no empty pieces.
template<typename Predicate>
QStringList splitWhere(const QString &text, Predicate separates)
{
    QStringList pieces;
    const QList<uint> points = text.toUcs4();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= points.size(); ++i) {
        if (i == points.size() || separates(char32_t(points.at(i)))) {
            if (i > start)
                pieces << fromPoints(points, start, i - start);
            start = i + 1;
        }
    }
    return pieces;
}

QString trimmedOfLineBlanks(const QString &text)
{
    const QList<uint> points = text.toUcs4();
    qsizetype start = 0;
    qsizetype end = points.size();
    while (start < end && isLineBlank(points.at(start)))
        ++start;
    while (end > start && isLineBlank(points.at(end - 1)))
        --end;
    return fromPoints(points, start, end - start);
}

int score(const Skill &skill, const QString &message, const QSet<QString> &messageWords)
{
    int total = 0;

    for (const QString &piece : skill.keywords.toLower().split(QLatin1Char(','))) {
        const QString keyword = trimmedOfLineBlanks(piece);
        if (!keyword.isEmpty() && message.contains(keyword))
            total += 2;
    }

    for (const QString &entry : skill.examples) {
        const QString example = entry.toLower();
        // An empty example or message says nothing about a match.
        if (example.isEmpty() || message.isEmpty())
            continue;
        if (message.contains(example)) {
            total += 3;
        } else if (example.contains(message)) {
            total += 1;
        } else {
            const QStringList exampleWords = words(example);
            QSet<QString> shared(exampleWords.cbegin(), exampleWords.cend());
            shared.intersect(messageWords);
            if (shared.size() >= 2)
                total += int(shared.size());
        }
    }

    for (const QString &piece : splitWhere(skill.name.toLower(), isLineBlank)) {
        if (messageWords.contains(piece))
            total += 1;
    }
    return total;
}

} // namespace

QStringList words(const QString &text)
{
    return splitWhere(text, [](char32_t c) { return !isWordCharacter(c); });
}

int scoreSkill(const Skill &skill, const QString &message)
{
    const QString lowered = message.toLower();
    const QStringList messageWords = words(lowered);
    return score(skill, lowered, QSet<QString>(messageWords.cbegin(), messageWords.cend()));
}

QStringList selectSkillCandidates(const QString &message, const QList<Skill> &skills)
{
    const QString lowered = message.toLower();
    const QStringList messageWordList = words(lowered);
    const QSet<QString> messageWords(messageWordList.cbegin(), messageWordList.cend());

    struct Scored
    {
        QString name;
        int score;
    };
    QList<Scored> results;
    for (const Skill &skill : skills) {
        if (!skill.isEnabled || skill.isBuiltIn)
            continue;
        if (const int points = score(skill, lowered, messageWords); points > 0)
            results.append({skill.name.toLower(), points});
    }
    std::stable_sort(results.begin(), results.end(),
                     [](const Scored &a, const Scored &b) { return a.score > b.score; });

    QStringList names;
    for (qsizetype i = 0; i < std::min<qsizetype>(results.size(), maxCandidates); ++i)
        names << results.at(i).name;
    return names;
}

QStringList selectSkillCandidates(const QString &message, const SkillManager &skills)
{
    return selectSkillCandidates(message, skills.enabledSkills());
}

} // namespace SkillRouter
