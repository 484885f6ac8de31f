#pragma once

#include "agent/AgentTool.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

// Reads the text of a web page for the model.
struct WebFetchOptions
{
    // Pages are read for their first few thousand characters: a body past
    // this, once decompressed, is not read further.
    static constexpr qint64 kMaxBodyBytes = 5 * 1024 * 1024;
    // The whole read ends within this, name lookups and redirects included.
    static constexpr std::chrono::seconds kTimeout{60};
    static constexpr int kMaxRedirects = 10;

    qint64 maxBodyBytes = kMaxBodyBytes;
    std::chrono::milliseconds timeout = kTimeout;
    // Origins (scheme, host, port) on this machine or its network that may
    // be read all the same. Empty in the application; tests name their local
    // server here.
    QList<QUrl> allowedLocalOrigins;
};

// The page text is cut to this many characters (as the user sees them).
inline constexpr int kWebFetchMaxCharacters = 3000;

// Fetches "url" with GET and answers its text without markup; the model's
// address never reaches this machine, its network or a non-web scheme, not
// even through a redirect: each address is checked after its name is
// resolved. Reads through `network`. Never throws.
QCoro::Task<QString> runSystemWebFetch(QJsonObject arguments, QNetworkAccessManager &network,
                                       WebFetchOptions options = {});

// An address reachable from the Internet at large: not loopback, link-local,
// private (RFC 1918, unique local, carrier-grade NAT), multicast or
// unspecified.
bool isPublicAddress(const QHostAddress &address);

// The page's text: scripts, styles and tags dropped, blanks collapsed,
// the first kWebFetchMaxCharacters kept.
QString cleanedPageText(const QString &html);

// Reads through `network`, which outlives it.
AgentTool makeSystemWebFetchTool(QNetworkAccessManager &network);
