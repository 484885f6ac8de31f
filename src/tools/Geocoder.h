#pragma once

#include "platform/desktop/GeoCoordinate.h"
#include "core/Scheduler.h"
#include "core/TarnelError.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

class GeocoderError : public TarnelError
{
public:
    enum class Kind {
        InvalidRequest, // no usable service address
        Transport,
        Status,
        InvalidResponse,
    };

    GeocoderError(Kind kind, const QString &detail)
        : m_kind(kind)
        , m_detail(detail)
    {
    }

    Kind kind() const { return m_kind; }
    QString description() const override;

private:
    Kind m_kind;
    QString m_detail;
};

// Finds where a place named in words is, through a place-search service
// speaking the Nominatim interface (base address: Endpoints' Geocoder
// entry). The public service asks every application to name itself and to
// send at most one request a second: requests say they come from Tarnel, and
// one that comes sooner waits its turn. Main thread only.
class Geocoder : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds spacing{1000};
    // A search that has not answered by then is abandoned.
    static constexpr std::chrono::milliseconds requestTimeout{10000};

    // Spaces the searches on `scheduler` and sends them through `network`.
    Geocoder(Scheduler &scheduler, QNetworkAccessManager &network, std::chrono::milliseconds timeout = requestTimeout,
             QObject *parent = nullptr);

    // The first place found for `text`, or nothing when none is. Throws
    // GeocoderError when the search cannot be made or fails.
    QCoro::Task<std::optional<GeoCoordinate>> firstPlace(QString text);

    static QByteArray userAgent();

private:
    // Finished when this request's turn has come.
    QFuture<void> nextTurn();

    Scheduler &m_scheduler;
    QNetworkAccessManager &m_network;
    std::chrono::milliseconds m_timeout;
    // When the next request may go, on the scheduler's clock.
    std::optional<std::chrono::milliseconds> m_nextTurn;
};
