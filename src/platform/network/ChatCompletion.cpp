/*
 * Pulls the reply text out of a chat-completions JSON body, or gives nothing.
 */
#include "platform/network/ChatCompletion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

std::optional<QString> chatCompletionText(const QByteArray &body)
{
    // Each lookup yields an empty or undefined value when its key is absent or of another type, so
    // malformed JSON or a missing field ends as a non-string here.
    const QJsonValue content = QJsonDocument::fromJson(body)
                                   .object()
                                   .value(QStringLiteral("choices"))
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(QStringLiteral("message"))
                                   .toObject()
                                   .value(QStringLiteral("content"));
    if (!content.isString())
        return std::nullopt;
    return content.toString();
}
