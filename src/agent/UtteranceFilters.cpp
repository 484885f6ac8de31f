#include "agent/UtteranceFilters.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

const QStringList kArtefactPhrases{
    QStringLiteral("merci d'avoir regardé"), QStringLiteral("sous-titres réalisés"), QStringLiteral("sous-titres par"),
    QStringLiteral("sous-titrage"),          QStringLiteral("amara.org"),            QStringLiteral("thank you for watching"),
    QStringLiteral("thanks for watching"),   QStringLiteral("subscribe"),            QStringLiteral("like and subscribe"),
};

const QStringList kFarewellPhrases{
    QStringLiteral("stop"),          QStringLiteral("arrete"),         QStringLiteral("arrête"),
    QStringLiteral("c'est bon"),     QStringLiteral("c'est tout"),     QStringLiteral("au revoir"),
    QStringLiteral("bye"),           QStringLiteral("bonne nuit"),     QStringLiteral("a plus"),
    QStringLiteral("à plus"),        QStringLiteral("non"),            QStringLiteral("non merci"),
    QStringLiteral("non c'est bon"), QStringLiteral("non c'est tout"), QStringLiteral("rien d'autre"),
    QStringLiteral("rien merci"),    QStringLiteral("c'est parfait"),  QStringLiteral("parfait"),
    QStringLiteral("goodbye"),       QStringLiteral("good night"),     QStringLiteral("that's all"),
    QStringLiteral("that's it"),     QStringLiteral("i'm done"),       QStringLiteral("nothing else"),
    QStringLiteral("no thanks"),     QStringLiteral("no thank you"),
};

// Words that turn a farewell into the start of a new request.
const QStringList kContinuations{QStringLiteral(" mais "), QStringLiteral(" et "), QStringLiteral(" sauf "),
                                 QStringLiteral(" juste ")};

const QStringList kFarewellTexts{QStringLiteral("merci"), QStringLiteral("parfait merci"), QStringLiteral("ok merci"),
                                 QStringLiteral("merci beaucoup")};

const QStringList kFarewellOpenings{
    QStringLiteral("non ça ira"),         QStringLiteral("non ca ira"),         QStringLiteral("ça ira"),
    QStringLiteral("ca ira"),             QStringLiteral("c'est parfait"),      QStringLiteral("c'est bon merci"),
    QStringLiteral("c'est bon pour moi"), QStringLiteral("c'est tout pour moi"), QStringLiteral("merci beaucoup en tout cas"),
    QStringLiteral("merci en tout cas"),
};

const QList<std::pair<QString, QString>> kWordFixes{
    {QStringLiteral("l'océan"), QStringLiteral("Notion")},
    {QStringLiteral("l'ocean"), QStringLiteral("Notion")},
    {QStringLiteral("lotion"), QStringLiteral("Notion")},
    {QStringLiteral("motion"), QStringLiteral("Notion")},
    {QStringLiteral("le motion"), QStringLiteral("Notion")},
    {QStringLiteral("le notion"), QStringLiteral("Notion")},
    {QStringLiteral("nos chaînes"), QStringLiteral("Notion")},
    {QStringLiteral("nos chaines"), QStringLiteral("Notion")},
    {QStringLiteral("no chaîne"), QStringLiteral("Notion")},
    {QStringLiteral("nochaine"), QStringLiteral("Notion")},
    {QStringLiteral("dans nos chaines"), QStringLiteral("dans Notion")},
    {QStringLiteral("dans nos chaînes"), QStringLiteral("dans Notion")},
    {QStringLiteral("mon chaîne"), QStringLiteral("Notion")},
    {QStringLiteral("mon chaine"), QStringLiteral("Notion")},
    {QStringLiteral("ma chaîne"), QStringLiteral("Notion")},
    {QStringLiteral("ma chaine"), QStringLiteral("Notion")},
};

const QStringList kMemoriseCues{QStringLiteral("souviens-toi"), QStringLiteral("retiens"),
                                QStringLiteral("rappelle-toi"), QStringLiteral("oublie pas"),
                                QStringLiteral("note que"),     QStringLiteral("remember"),
                                QStringLiteral("oublie pas que")};

bool isSpace(char32_t c)
{
    return QChar::isSpace(c);
}

bool isPunctuation(char32_t c)
{
    return QChar::isPunct(c);
}

// Trims whole code points (a punctuation mark beyond the first plane is one
// pair of UTF-16 units) from both ends while `drop` holds.
template<typename Predicate>
QString trimmed(const QString &text, Predicate drop)
{
    const QList<uint> codePoints = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = codePoints.size();
    while (first < last && drop(char32_t(codePoints.at(first))))
        ++first;
    while (last > first && drop(char32_t(codePoints.at(last - 1))))
        --last;
    const QList<uint> kept = codePoints.mid(first, last - first);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
}

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool isFarewellPhrase(const QString &text)
{
    return kFarewellPhrases.contains(text);
}

} // namespace

namespace UtteranceFilters {

QString trimmedOfSpaceAndPunctuation(const QString &text)
{
    return trimmed(text, [](char32_t c) { return isSpace(c) || isPunctuation(c); });
}

bool isTooShort(const QString &utterance)
{
    return characterCount(trimmedOfSpaceAndPunctuation(utterance.toLower())) < 3;
}

bool isArtefact(const QString &utterance)
{
    const QString lower = utterance.toLower();
    return std::any_of(kArtefactPhrases.cbegin(), kArtefactPhrases.cend(),
                       [&](const QString &phrase) { return lower.contains(phrase); });
}

bool isFarewell(const QString &utterance)
{
    // Spaces, then punctuation, then spaces again: punctuation inside the
    // text ("merci beaucoup, au revoir") stays.
    const QString plain = trimmed(trimmed(trimmed(utterance.toLower(), isSpace), isPunctuation), isSpace);

    for (const QString &word : kContinuations) {
        if (plain.contains(word))
            return false;
    }
    for (const QString &phrase : kFarewellPhrases) {
        if (plain == phrase || plain == QStringLiteral("non ") + phrase || plain == QStringLiteral("ok ") + phrase)
            return true;
    }
    if (kFarewellTexts.contains(plain))
        return true;
    for (const QString &opening : kFarewellOpenings) {
        if (plain.startsWith(opening))
            return true;
    }
    // "bye bye", "stop stop": every word a farewell of its own.
    const QStringList words = plain.split(u' ', Qt::SkipEmptyParts);
    return !words.isEmpty() && std::all_of(words.cbegin(), words.cend(), isFarewellPhrase);
}

QString applyWordFixes(const QString &utterance)
{
    QString fixed = utterance;
    for (const auto &[heard, meant] : kWordFixes)
        fixed.replace(heard, meant, Qt::CaseInsensitive);
    return fixed;
}

QString withMemoriseCue(const QString &utterance)
{
    const QString lower = utterance.toLower();
    const bool asks = std::any_of(kMemoriseCues.cbegin(), kMemoriseCues.cend(),
                                  [&](const QString &cue) { return lower.contains(cue); });
    return asks ? utterance + QString::fromUtf8(memoriseInstruction) : utterance;
}

} // namespace UtteranceFilters
