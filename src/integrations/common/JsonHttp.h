#pragma once

#include "platform/network/HttpRequest.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// JSON over HTTP for the service clients, on top of sendHttp(): requests
// with a bearer token, each service's reading of the answer's status, and
// the answer's body as an object.
namespace JsonHttp {

// Throws the service's own error for an answer that is not a success, and
// returns for one that is.
using StatusCheck = std::function<void(const HttpAnswer &answer)>;

// A request with "Authorization: Bearer <token>"; with a body, also
// "Content-Type: application/json" and the body as compact JSON. `method`
// is "GET", "POST", "PUT", "PATCH" or "DELETE".
HttpRequest bearerRequest(const QByteArray &method, const QUrl &url, const QString &token,
                          const std::optional<QJsonObject> &body, std::chrono::milliseconds timeout);

// Sends the request on `network`; a failure below HTTP throws SystemError,
// then `check` judges the status. Returns the answer that passed.
QCoro::Task<HttpAnswer> send(QNetworkAccessManager &network, HttpRequest request, StatusCheck check);

// The answer's body as an object: JSON of another kind gives the empty
// object, and so does an empty body when `emptyIsObject`; a body that is not
// JSON throws SystemError.
QJsonObject bodyObject(const HttpAnswer &answer, bool emptyIsObject = true);

// The services' readings of a status (the first that applies wins):
//  Notion: no HTTP answer: invalidResponse; 401: unauthorized; 429:
//    rateLimited with Retry-After; 200-299: success; else apiError.
//  Spotify: no HTTP answer: invalidResponse; 401: unauthorized; 204:
//    success; 429: rateLimited with Retry-After; outside 200-299: apiError.
//  Google: no HTTP answer: invalidResponse; 401: unauthorized; 200-299:
//    success; else apiError (429 included).
// An apiError carries the body as UTF-8 text (empty when it is not UTF-8).
void checkNotion(const HttpAnswer &answer);
void checkSpotify(const HttpAnswer &answer);
void checkGoogle(const HttpAnswer &answer);

} // namespace JsonHttp
