/*
 * Turns a place name into coordinates with one HTTP GET to the geocoding service's /search path,
 * asking for a single result in jsonv2 form. Before each request, nextTurn books a slot on the
 * scheduler's clock, and firstPlace waits for that slot; m_nextTurn is the only state shared
 * between calls. Failures are thrown as GeocoderError of four kinds, whose description is a French
 * prefix followed by the detail. A result list that is empty is not an error and gives an empty
 * optional.
 */
#include "tools/Geocoder.h"


#include "tools/CalendarLog.h"
#include "core/Endpoints.h"
#include "platform/network/NetworkAccess.h"
#include "tools/QueryEncoding.h"

#include <tarnel/BuildConfig.h>

#include <QFuture>
#include <QPointer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPromise>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <memory>

// Picks a French prefix by kind and appends m_detail, so every message ends with the cause given
// at the throw site.
QString GeocoderError::description() const
{
    switch (m_kind) {
    case Kind::InvalidRequest:
        return QStringLiteral("Recherche de lieu impossible : ") + m_detail;
    case Kind::Transport:
        return QStringLiteral("Recherche de lieu impossible (réseau) : ") + m_detail;
    case Kind::Status:
        return QStringLiteral("Recherche de lieu refusée : ") + m_detail;
    case Kind::InvalidResponse:
        return QStringLiteral("Réponse de recherche de lieu illisible : ") + m_detail;
    }
    // Reached only for a Kind value outside the four enumerators.
    Q_UNREACHABLE();
}

Geocoder::Geocoder(Scheduler &scheduler, QNetworkAccessManager &network, std::chrono::milliseconds timeout,
                   QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_network(network)
    , m_timeout(timeout)
{
}

QByteArray Geocoder::userAgent()
{
    // Sent as the User-Agent of each search, built from the build's version and website.
    return QByteArray("Tarnel/") + BuildConfig::version + " (voice assistant; " + BuildConfig::websiteUrl + ")";
}

QFuture<void> Geocoder::nextTurn()
{
    // Each request takes the next free turn, a spacing after the previous
    // one, so requests made together go out one a second in order.
    const std::chrono::milliseconds now = m_scheduler.now();
    // With spacing 1000 ms: at now=5000 with no earlier turn, the turn is 5000 and the next is
    // 6000. A call at 5200 gets max(5200, 6000) = 6000, with the next at 7000, and is scheduled
    // 800 ms later. A call at 5300 gets 7000, 1700 ms later.
    const std::chrono::milliseconds turn = m_nextTurn ? std::max(now, *m_nextTurn) : now;
    m_nextTurn = turn + spacing;
    // Held by a shared_ptr because the scheduled lambda may run after this frame has returned.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> reached = promise->future();
    promise->start();
    // A turn that is already due is finished at once, so firstPlace sees isFinished() and does not
    // suspend.
    if (turn <= now)
        promise->finish();
    else
        m_scheduler.schedule(this, turn - now, [promise] { promise->finish(); });
    return reached;
}

namespace {

// The service writes coordinates as texts; a number is taken too.
std::optional<double> coordinate(const QJsonValue &value)
{
    bool ok = value.isDouble();
    const double number = value.isString() ? value.toString().toDouble(&ok) : value.toDouble();
    return ok ? std::optional<double>(number) : std::nullopt;
}

} // namespace

QCoro::Task<std::optional<GeoCoordinate>> Geocoder::firstPlace(QString text)
{
    QUrl url = Endpoints::url(Endpoints::Service::Geocoder, QStringLiteral("/search"));
    // Checked before nextTurn, so a bad address throws without using up a turn.
    if (!url.isValid() || url.host().isEmpty())
        throw GeocoderError(GeocoderError::Kind::InvalidRequest, QStringLiteral("adresse du service invalide"));
    // Fully encoded: the service reads a bare "+" as a space ("C++ Café").
    url.setQuery(encodedQuery({{QStringLiteral("q"), text},
                               {QStringLiteral("format"), QStringLiteral("jsonv2")},
                               {QStringLiteral("limit"), QStringLiteral("1")}}),
                 QUrl::StrictMode);

    // The turn is booked before the first suspension, so calls started together get consecutive
    // slots in call order.
    QFuture<void> turn = nextTurn();
    if (!turn.isFinished()) {
        // The turn's timer goes with the geocoder, which may go first.
        const QPointer<Geocoder> self(this);
        co_await turn;
        // A null pointer means the geocoder was destroyed during the wait; the code throws before
        // touching m_network or m_timeout.
        if (!self)
            throw GeocoderError(GeocoderError::Kind::Transport, QStringLiteral("recherche annulée"));
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(int(m_timeout.count()));

    qCInfo(lcCalendarTools) << "place search started";
    ReplyPtr reply(m_network.get(request));
    co_await reply.get();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // It counts as a transport failure only when no HTTP status came back. An error reply that
    // carries a status, such as 503, falls through and is reported as Kind::Status "503".
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        qCWarning(lcCalendarTools) << "place search failed:" << reply->errorString();
        throw GeocoderError(GeocoderError::Kind::Transport, reply->errorString());
    }
    // This also catches a status of 0 without a network error, reported as "0".
    if (status < 200 || status >= 300) {
        qCWarning(lcCalendarTools) << "place search refused with status" << status;
        throw GeocoderError(GeocoderError::Kind::Status, QString::number(status));
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    // Invalid JSON gives a null document, which is not an array and is reported here.
    if (!document.isArray())
        throw GeocoderError(GeocoderError::Kind::InvalidResponse, QStringLiteral("pas une liste"));
    const QJsonArray places = document.array();
    if (places.isEmpty()) {
        qCInfo(lcCalendarTools) << "place search found nothing";
        co_return std::nullopt;
    }
    // Only the first entry is used, matching limit=1 in the query.
    const QJsonObject first = places.first().toObject();
    const std::optional<double> latitude = coordinate(first.value(QStringLiteral("lat")));
    const std::optional<double> longitude = coordinate(first.value(QStringLiteral("lon")));
    // Rejects coordinates that are missing or out of range, e.g. a latitude of 91 or a longitude
    // of -181.
    if (!latitude || !longitude || qAbs(*latitude) > 90 || qAbs(*longitude) > 180)
        throw GeocoderError(GeocoderError::Kind::InvalidResponse, QStringLiteral("coordonnées manquantes"));
    qCInfo(lcCalendarTools) << "place search found a place";
    co_return GeoCoordinate{*latitude, *longitude};
}
