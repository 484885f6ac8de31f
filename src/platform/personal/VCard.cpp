/*
 * Reads contacts out of vCard text. The bytes are cut into physical lines, unfolded into logical
 * lines, and each line is split at its first unquoted colon into a Property of name, parameters
 * and value. VCard::parse walks those lines, opening a contact at BEGIN:VCARD and adding it at
 * END:VCARD. It takes the first non-empty FN, the last N, and every non-empty TEL and EMAIL.
 * Values are decoded from quoted-printable and their character set before text escapes are undone,
 * and cards nested inside a card are counted and skipped.
 */
#include "platform/personal/VCard.h"

#include <QStringDecoder>

namespace {

// One logical line taken apart; splitProperty clears the parameters, so one object can be filled
// again and again.
struct Property
{
    QByteArray name; // upper case, group dropped
    QList<QByteArray> parameters; // as written, upper case
    QByteArray value;

    // Matches exactly, so `wanted` must be upper case like the stored parameters; a bare 2.1
    // parameter ("CELL") or one value after a key's '=' both count.
    bool hasParameter(const QByteArray &wanted) const
    {
        for (const QByteArray &parameter : parameters) {
            if (parameter == wanted)
                return true;
            // "ENCODING=QUOTED-PRINTABLE", "TYPE=CELL,VOICE"
            const qsizetype equals = parameter.indexOf('=');
            if (equals > 0 && parameter.mid(equals + 1).split(',').contains(wanted))
                return true;
        }
        return false;
    }

    // The first `key=` parameter's value, upper case as stored; empty when absent, which looks the
    // same as an empty value.
    QByteArray parameterValue(const QByteArray &key) const
    {
        for (const QByteArray &parameter : parameters) {
            if (parameter.startsWith(key + '='))
                return parameter.mid(key.size() + 1);
        }
        return {};
    }

    bool isQuotedPrintable() const { return hasParameter("QUOTED-PRINTABLE"); }
};

// Splits at the first unquoted ':' and reads the name part.
bool splitProperty(const QByteArray &line, Property &property)
{
    // Each '"' flips the quoted state, so a colon inside a quoted parameter value does not end the
    // name part.
    bool quoted = false;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == '"')
            quoted = !quoted;
        else if (line.at(i) == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // No colon, or a colon first, means no name: the line is not a property.
    if (colon <= 0)
        return false;
    QList<QByteArray> parts = line.left(colon).split(';');
    QByteArray name = parts.takeFirst().trimmed().toUpper();
    // A group prefix such as "ITEM1.TEL" is dropped by keeping what follows the last dot.
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0)
        name = name.mid(dot + 1);
    property.name = name;
    property.parameters.clear();
    for (const QByteArray &parameter : std::as_const(parts))
        property.parameters << parameter.trimmed().toUpper();
    // The value keeps its blanks and escapes; callers trim and decode it.
    property.value = line.mid(colon + 1);
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray decodeQuotedPrintable(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (c != '=') {
            out += c;
            continue;
        }
        // Two characters must follow the '='; e.g. "=C3=A9" gives bytes 0xC3 0xA9, and i skips
        // both digits each time.
        if (i + 2 < value.size()) {
            const int high = hexDigit(value.at(i + 1));
            const int low = hexDigit(value.at(i + 2));
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        // A soft line break joined earlier, or a stray '=': keep what is readable.
        if (i + 1 == value.size())
            continue;
        // A '=' with bad or too few hex digits is kept as written, unless it is the value's last
        // byte, which was dropped above.
        out += c;
    }
    return out;
}

QString decodeText(const Property &property)
{
    // Quoted-printable is undone first, so the character set applies to the decoded bytes.
    QByteArray bytes = property.isQuotedPrintable() ? decodeQuotedPrintable(property.value) : property.value;
    const QByteArray charset = property.parameterValue("CHARSET");
    if (!charset.isEmpty() && charset != "UTF-8") {
        QStringDecoder decoder(charset.constData());
        // An unknown character set name leaves the decoder invalid, and the bytes are then read as
        // UTF-8, as without one.
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// The escapes of text values: "\\", "\,", "\;" and "\n".
QString unescapeText(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        // A backslash keeps whatever follows it; only n or N becomes a line break, so "a\,b" gives
        // "a,b". A lone trailing backslash is kept.
        if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            const QChar next = raw.at(++i);
            out += (next == QLatin1Char('n') || next == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : next;
        } else {
            out += c;
        }
    }
    return out;
}

// "Family;Given;Middle;Prefix;Suffix" as "Given Family".
QString nameFromStructured(const QString &raw)
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        // An escaped character, "\;" included, is carried with its backslash so it does not split;
        // unescapeText removes it per part.
        if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            current += c;
            current += raw.at(++i);
        } else if (c == QLatin1Char(';')) {
            parts << unescapeText(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts << unescapeText(current);
    // Missing parts read as empty: "Doe;Jane;;;" gives "Jane Doe", and "Doe" alone gives "Doe"
    // after trimming.
    const QString family = parts.value(0).trimmed();
    const QString given = parts.value(1).trimmed();
    return (given + QLatin1Char(' ') + family).trimmed();
}

// Physical lines joined into logical ones: a line that starts with a blank
// continues the previous one, and so does the line after a quoted-printable
// value that ends with its soft break "=".
QList<QByteArray> logicalLines(const QByteArray &contents)
{
    QList<QByteArray> lines;
    bool continuesQuotedPrintable = false;
    for (QByteArray line : contents.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // The soft-break case is tested before folding: the "=" is dropped and the next line is
        // added without its outer blanks.
        if (!lines.isEmpty() && continuesQuotedPrintable) {
            lines.last().chop(1); // the soft break's "="
            lines.last() += line.trimmed();
        } else if (!lines.isEmpty() && (line.startsWith(' ') || line.startsWith('\t'))) {
            // Folding drops exactly one leading blank; any further blanks stay in the value.
            lines.last() += line.mid(1);
        } else {
            lines << line;
        }
        // The joined line is parsed again each time, so a value spread over several soft breaks
        // keeps joining.
        Property property;
        continuesQuotedPrintable = splitProperty(lines.last(), property) && property.isQuotedPrintable()
            && lines.last().endsWith('=');
    }
    return lines;
}

} // namespace

QList<Contact> VCard::parse(const QByteArray &contents)
{
    QList<Contact> contacts;
    bool inCard = false;
    int depth = 0; // cards nested in a property (2.1's AGENT) are skipped
    Contact card;
    QString structuredName;
    for (const QByteArray &line : logicalLines(contents)) {
        Property property;
        if (!splitProperty(line, property))
            continue;
        // Compared in upper case, so "begin:vcard" matches too.
        const QByteArray value = property.value.trimmed().toUpper();
        if (property.name == "BEGIN" && value == "VCARD") {
            // A BEGIN inside a card opens a nested card whose lines are ignored until its own END.
            if (inCard) {
                ++depth;
                continue;
            }
            inCard = true;
            card = Contact();
            structuredName.clear();
            continue;
        }
        if (!inCard)
            continue;
        if (property.name == "END" && value == "VCARD") {
            if (depth > 0) {
                --depth;
                continue;
            }
            // N is used only when no non-empty FN was read; it is applied at END, so FN and N may
            // come in either order.
            if (card.name.isEmpty())
                card.name = nameFromStructured(structuredName);
            contacts << card;
            inCard = false;
            continue;
        }
        if (depth > 0)
            continue;
        if (property.name == "FN") {
            if (card.name.isEmpty())
                card.name = unescapeText(decodeText(property)).trimmed();
        } else if (property.name == "N") {
            // A later N replaces an earlier one; it is kept escaped so nameFromStructured splits
            // it before unescaping.
            structuredName = decodeText(property);
        } else if (property.name == "TEL") {
            // Numbers are not unescaped; a "tel:" prefix is stripped, e.g. "tel:+1-555" gives
            // "+1-555".
            QString number = decodeText(property).trimmed();
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            if (!number.isEmpty())
                card.phones << number;
        } else if (property.name == "EMAIL") {
            const QString address = unescapeText(decodeText(property)).trimmed();
            if (!address.isEmpty())
                card.emails << address;
        }
    }
    // A card still open when the input ends is not returned.
    return contacts;
}
