#pragma once

#include "platform/network/HttpRequest.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// The backend's functions that the integrations use: the three token
// functions, which turn an authorisation code or a refresh token into
// tokens (the app holds no client secret), and the reachability probe of the
// agent's function.
class TokenFunctionClient
{
public:
    enum class Service { Notion, Spotify, Google };

    static constexpr std::chrono::milliseconds requestTimeout{15000};
    static constexpr std::chrono::milliseconds probeTimeout{5000};

    // Sends on `network`, which outlives the client and its requests.
    TokenFunctionClient(QNetworkAccessManager &network, Service service,
                        std::chrono::milliseconds timeout = requestTimeout);

    // "/functions/v1/notion-oauth" and its siblings.
    static QString path(Service service);
    // The backend's base address followed by the path; nothing when no
    // valid address results.
    std::optional<QUrl> url() const;

    // POSTs the fields as one JSON object of texts, with "Content-Type:
    // application/json" and no credential. Throws SystemError when the
    // request failed below HTTP (the time-out included); an HTTP answer of
    // any status comes back for the service to word. Call only with a url().
    QCoro::Task<HttpAnswer> post(QMap<QString, QString> fields) const;

    // The fields of a code exchange and of a renewal.
    static QMap<QString, QString> codeExchangeFields(const QString &code, const QString &redirectUri);
    static QMap<QString, QString> renewalFields(const QString &refreshToken);

    // Whether the agent's function answers: any status below 500. A
    // failure below HTTP, or a status of 500 or more, is unreachable. The
    // body is not read.
    static QCoro::Task<bool> agentProxyReachable(QNetworkAccessManager &network,
                                                 std::chrono::milliseconds timeout = probeTimeout);

    // The answer's body as a JSON object, for status 200. Throws
    // SystemError for a body that is not JSON; nothing for JSON of another
    // kind, which each service words as its own invalid answer.
    static std::optional<QJsonObject> answerObject(const HttpAnswer &answer);

private:
    QNetworkAccessManager *m_network;
    Service m_service;
    std::chrono::milliseconds m_timeout;
};
