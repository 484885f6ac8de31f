#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The reply text of a chat-completions answer (choices[0].message.content);
// nothing when the body is not such an answer or the content is not text.
std::optional<QString> chatCompletionText(const QByteArray &body);
