#include "tools/WebFetchTool.h"

#include "agent/AgentToolRecords.h"
#include "platform/network/NetworkAccess.h"
#include "tools/ScriptOutcome.h"
#include "tools/ToolArguments.h"

#include "core/Localization.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

const QString kTabUnreadable = QStringLiteral("Impossible de lire l'onglet Safari actif");
const QString kInvalidUrl = QStringLiteral("URL invalide");
const QString kUnreachable = QStringLiteral("Page inaccessible");
const QString kUnreadable = QStringLiteral("Contenu illisible");
const QString kEmptyPage = QStringLiteral("Page vide");
const QString kTooLarge = QStringLiteral("Page trop volumineuse");

// No browser on this desktop tells other programs which page it shows.
ScriptOutcome currentBrowserTabUrl()
{
    return ScriptOutcome::notCreated();
}

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

int defaultPort(const QUrl &url)
{
    return url.scheme().toLower() == QLatin1String("https") ? 443 : 80;
}

bool isAllowedLocalOrigin(const QUrl &url, const WebFetchOptions &options)
{
    for (const QUrl &origin : options.allowedLocalOrigins) {
        if (origin.scheme().compare(url.scheme(), Qt::CaseInsensitive) == 0
            && origin.host().compare(url.host(), Qt::CaseInsensitive) == 0
            && origin.port(defaultPort(origin)) == url.port(defaultPort(url)))
            return true;
    }
    return false;
}

// Carries one name lookup's answer to the coroutine waiting for it.
class HostLookup : public QObject
{
    Q_OBJECT
signals:
    void finished(const QHostInfo &info);
};

std::chrono::milliseconds remainingTime(const QDeadlineTimer &deadline)
{
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
}

// None when the deadline passed first.
QCoro::Task<std::optional<QHostInfo>> lookUp(QString host, QDeadlineTimer deadline)
{
    QHostAddress literal;
    if (literal.setAddress(host)) {
        QHostInfo info;
        info.setAddresses({literal});
        co_return info;
    }
    auto lookup = std::make_unique<HostLookup>();
    // The answer always comes through the event loop, after the wait below starts.
    const int id = QHostInfo::lookupHost(host, lookup.get(), &HostLookup::finished);
    std::optional<QHostInfo> info = co_await qCoro(lookup.get(), &HostLookup::finished, remainingTime(deadline));
    if (!info)
        QHostInfo::abortHostLookup(id);
    co_return info;
}

enum class AddressCheck { Public, Refused, Unresolved, TimedOut };

struct CheckedHost
{
    AddressCheck check;
    QString error;
};

QCoro::Task<CheckedHost> checkHost(QUrl url, const WebFetchOptions &options, QDeadlineTimer deadline)
{
    if (isAllowedLocalOrigin(url, options))
        co_return CheckedHost{AddressCheck::Public, {}};
    const std::optional<QHostInfo> answer = co_await lookUp(url.host(), deadline);
    if (!answer)
        co_return CheckedHost{AddressCheck::TimedOut, {}};
    const QHostInfo &info = *answer;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        co_return CheckedHost{AddressCheck::Unresolved, info.errorString()};
    // Any one of them may be the one connected to.
    for (const QHostAddress &address : info.addresses()) {
        if (!isPublicAddress(address))
            co_return CheckedHost{AddressCheck::Refused, {}};
    }
    co_return CheckedHost{AddressCheck::Public, {}};
}

// What one answer brought, and why it was cut short.
struct Received
{
    QByteArray body;
    bool tooLarge = false;
    bool timedOut = false;
};

// Qt gives up a compressed body that unfolds far past its own size (a
// compression bomb) before any of it is read: that page is too large, not
// empty. Qt tells this apart from no other decompression failure.
bool isDecompressionRefused(QNetworkReply *reply)
{
    return reply->error() == QNetworkReply::UnknownContentError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200
        && reply->hasRawHeader("Content-Encoding");
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString timedOut()
{
    return QStringLiteral("Erreur: ") + L(QStringLiteral("request_timed_out"));
}

QCoro::Task<QString> fetch(QUrl url, QNetworkAccessManager &network, WebFetchOptions options)
{
    // One limit for the whole read, name lookups and redirects included: a
    // page that sends a byte now and then must not hold the agent's turn.
    const QDeadlineTimer deadline(options.timeout);
    for (int hop = 0;; ++hop) {
        if (!isWebScheme(url))
            co_return hop == 0 ? kInvalidUrl : kUnreachable;
        const CheckedHost host = co_await checkHost(url, options, deadline);
        if (host.check == AddressCheck::TimedOut)
            co_return timedOut();
        if (host.check == AddressCheck::Unresolved)
            co_return QStringLiteral("Erreur: ") + host.error;
        if (host.check == AddressCheck::Refused)
            co_return kUnreachable;

        QNetworkRequest request(url);
        // Redirects are followed here, so that each address is checked first.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (deadline.hasExpired())
            co_return timedOut();
        ReplyPtr reply(network.get(request));
        QNetworkReply *raw = reply.get();
        // Filled as the body comes, decompressed: a small compressed answer
        // may unfold into a huge page.
        auto received = std::make_shared<Received>();
        const qint64 cap = options.maxBodyBytes;
        const auto stop = [raw, received](bool Received::*reason) {
            if (received->tooLarge || received->timedOut)
                return;
            (*received).*reason = true;
            raw->abort();
        };
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, cap, stop] {
            const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > cap)
                stop(&Received::tooLarge);
        });
        QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, cap, received, stop] {
            received->body += raw->read(cap + 1 - received->body.size());
            if (received->body.size() > cap)
                stop(&Received::tooLarge);
        });
        QTimer::singleShot(remainingTime(deadline), raw, [stop] { stop(&Received::timedOut); });
        co_await raw;
        if (received->tooLarge || isDecompressionRefused(raw))
            co_return kTooLarge;
        if (received->timedOut)
            co_return timedOut();

        const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusAttribute.isValid()) {
            if (raw->error() != QNetworkReply::NoError)
                co_return QStringLiteral("Erreur: ") + raw->errorString();
            co_return kUnreachable;
        }
        const int status = statusAttribute.toInt();
        if (isRedirect(status)) {
            const QUrl location = raw->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (location.isEmpty() || hop >= options.kMaxRedirects)
                co_return kUnreachable;
            url = url.resolved(location);
            continue;
        }
        if (status != 200)
            co_return kUnreachable;

        if (raw->error() != QNetworkReply::NoError)
            co_return QStringLiteral("Erreur: ") + raw->errorString();
        received->body += raw->read(cap + 1 - received->body.size());
        if (received->body.size() > cap)
            co_return kTooLarge;
        const QByteArray &body = received->body;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString html = utf8.decode(body);
        if (utf8.hasError())
            co_return kUnreadable;
        const QString text = cleanedPageText(html);
        co_return text.isEmpty() ? kEmptyPage : text;
    }
}

} // namespace

bool isPublicAddress(const QHostAddress &input)
{
    QHostAddress address = input;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4); // "::ffff:127.0.0.1" is 127.0.0.1
    if (address.isNull() || address.isLoopback() || address.isLinkLocal() || address.isSiteLocal()
        || address.isUniqueLocalUnicast() || address.isMulticast() || address.isBroadcast()
        || address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6)
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        static const QList<QPair<QHostAddress, int>> kLocalNetworks = {
            QHostAddress::parseSubnet(QStringLiteral("0.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("100.64.0.0/10")),
            QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
            QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        };
        for (const auto &network : kLocalNetworks) {
            if (address.isInSubnet(network))
                return false;
        }
    }
    return true;
}

QString cleanedPageText(const QString &html)
{
    static const QRegularExpression scripts(QStringLiteral("<script[^>]*>[\\s\\S]*?</script>"));
    static const QRegularExpression styles(QStringLiteral("<style[^>]*>[\\s\\S]*?</style>"));
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    QString text = html;
    text.remove(scripts);
    text.remove(styles);
    text.replace(tags, QStringLiteral(" "));

    QString joined;
    joined.reserve(text.size());
    qsizetype start = -1;
    const auto flush = [&](qsizetype end) {
        if (start < 0)
            return;
        if (!joined.isEmpty())
            joined += QLatin1Char(' ');
        joined += QStringView(text).mid(start, end - start);
        start = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isSpace())
            flush(i);
        else if (start < 0)
            start = i;
    }
    flush(text.size());

    // Characters as the user sees them: an accent or an emoji sequence is
    // never cut in two.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, joined);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0) {
        if (++count == kWebFetchMaxCharacters)
            return joined.left(graphemes.position());
    }
    return joined;
}

QCoro::Task<QString> runSystemWebFetch(QJsonObject arguments, QNetworkAccessManager &network, WebFetchOptions options)
{
    QString address = stringArgument(arguments, QStringLiteral("url"));
    if (address.isEmpty() || address.toLower() == QLatin1String("current")) {
        const ScriptOutcome tab = currentBrowserTabUrl();
        if (tab.kind != ScriptOutcome::Kind::Value || !tab.text)
            co_return kTabUnreadable;
        address = *tab.text;
    }
    const QUrl url(address);
    if (!isWebScheme(url))
        co_return kInvalidUrl;
    co_return co_await fetch(url, network, std::move(options));
}

AgentTool makeSystemWebFetchTool(QNetworkAccessManager &network)
{
    return AgentToolRecords::record(QStringLiteral("system_web_fetch"), [&network](QJsonObject arguments) {
        return runSystemWebFetch(std::move(arguments), network);
    });
}

#include "WebFetchTool.moc"
