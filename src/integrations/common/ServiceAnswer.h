#pragma once

#include "platform/network/HttpRequest.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

// Reading what a service sent back, the same way for every service.
namespace ServiceAnswer {

// The body as UTF-8 text; the empty text when it is not valid UTF-8.
QString utf8Text(const QByteArray &body);

// The first `count` characters of `text` as a reader sees them: a letter
// with its accents or an emoji is never cut in half.
QString firstCharacters(const QString &text, int count);

// How many characters of a service's error body an error text carries.
inline constexpr int errorBodyLength = 200;

// Throws SystemError (network) when the request failed below HTTP, with the
// system's text, or a time-out text of our own.
void throwIfTransportFailed(const HttpAnswer &answer);

// The body parsed as JSON; throws SystemError (JSON) when it is not JSON.
QJsonDocument parseJson(const QByteArray &body);

} // namespace ServiceAnswer
