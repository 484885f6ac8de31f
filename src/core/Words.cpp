#include "core/Words.h"

namespace {

// The Unicode White_Space property, spelled out rather than taken from
// QChar::isSpace() so the word count does not move with the Unicode version
// Qt was built against. Every such character is in the BMP.
bool isWhiteSpace(char16_t c)
{
    switch (c) {
    case 0x0009: // tab
    case 0x000A: // line feed
    case 0x000B: // vertical tab
    case 0x000C: // form feed
    case 0x000D: // carriage return
    case 0x0020: // space
    case 0x0085: // next line
    case 0x00A0: // no-break space
    case 0x1680: // ogham space mark
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
    case 0x202F: // narrow no-break space
    case 0x205F: // medium mathematical space
    case 0x3000: // ideographic space
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A; // en quad ... hair space
    }
}

} // namespace

QStringList splitIntoWords(const QString &text)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isWhiteSpace(text.at(i).unicode())) {
            if (start >= 0) {
                words.append(text.mid(start, i - start));
                start = -1;
            }
        } else if (start < 0) {
            start = i;
        }
    }
    if (start >= 0)
        words.append(text.mid(start));
    return words;
}
