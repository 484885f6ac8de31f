/*
 * Splits a callback URL's query into ordered name and value pairs that the OAuth classes look up
 * by name.
 */
#include "integrations/oauth/CallbackQuery.h"

CallbackQuery::CallbackQuery(const QUrl &url)
{
    if (!url.hasQuery())
        return;
    const QString query = url.query(QUrl::FullyEncoded);
    // Splitting the still-encoded text keeps an encoded "&" inside its value: "a=x%26y&b" gives a
    // as "x&y" and b with no value.
    for (const QString &item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? item : item.left(equals);
        std::optional<QString> value;
        if (equals >= 0)
            value = QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
        m_items.append({QUrl::fromPercentEncoding(name.toUtf8()), value});
    }
}

std::optional<QString> CallbackQuery::firstValue(const QString &name) const
{
    for (const auto &[itemName, value] : m_items) {
        // The first match decides, even without a value: "code&code=1" gives nothing.
        if (itemName == name)
            return value;
    }
    return std::nullopt;
}
