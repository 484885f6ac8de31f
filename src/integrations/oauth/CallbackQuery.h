#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

// The query items of an OAuth callback URL, in order, percent-decoded. An
// item written without "=" has no value, which is not the same as an empty
// one ("code" against "code="); a "+" stays a "+".
class CallbackQuery
{
public:
    explicit CallbackQuery(const QUrl &url);

    // The value of the first item called `name`; nothing when there is no
    // such item or that first item has no value.
    std::optional<QString> firstValue(const QString &name) const;

private:
    QList<std::pair<QString, std::optional<QString>>> m_items;
};
