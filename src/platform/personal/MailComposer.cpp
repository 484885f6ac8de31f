#include "platform/personal/MailComposer.h"

#include <QRegularExpression>

namespace {

QByteArray encoded(const QString &value)
{
    // RFC 6068 asks for line breaks as CR LF in every header and the body.
    QString text = value;
    text.replace(QRegularExpression(QStringLiteral("\r\n|\r|\n")), QStringLiteral("\r\n"));
    // "@" stays readable; every delimiter is encoded.
    return QUrl::toPercentEncoding(text, "@");
}

// A header on one line: a composer that honours a line break in it would
// read what follows as a header of its own (a Bcc, say).
QString singleLine(const QString &value)
{
    QString line = value;
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    return line;
}

} // namespace

QUrl MailComposer::draftUrl(const QString &to, const QString &cc, const QString &subject, const QString &body)
{
    QByteArray query;
    const auto add = [&query](const char *field, const QString &value) {
        if (value.isEmpty())
            return;
        query += (query.isEmpty() ? "" : "&") + QByteArray(field) + '=' + encoded(value);
    };
    add("cc", singleLine(cc));
    add("subject", singleLine(subject));
    add("body", body);

    QByteArray text = "mailto:" + encoded(singleLine(to));
    if (!query.isEmpty())
        text += '?' + query;
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}
