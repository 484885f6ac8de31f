#include "tools/QueryEncoding.h"

QString encodedQuery(const QList<std::pair<QString, QString>> &items)
{
    QByteArray query;
    for (const auto &[key, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return QString::fromLatin1(query);
}

QUrl urlWithQuery(QUrl base, const QString &path, const QList<std::pair<QString, QString>> &items,
                  const QString &fragment)
{
    base.setPath(path);
    base.setQuery(encodedQuery(items), QUrl::StrictMode);
    if (!fragment.isEmpty())
        base.setFragment(fragment, QUrl::StrictMode);
    return base;
}
