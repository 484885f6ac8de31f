/*
 * Backs the maps tool. runMaps chooses between a search that opens one map page per place and a
 * directions request. Names are resolved through a PlaceFinder and the user's position through
 * CurrentLocation, and the resulting URLs go to the Launcher. GeocoderPlaces adapts Geocoder to
 * PlaceFinder and turns any TarnelError into "not found". mapPlaceUrl and mapDirectionsUrl build
 * addresses on Endpoints' Map base, writing coordinates to six decimals. Lookups are awaited one
 * at a time, so they reach the geocoder in the order asked.
 */
#include "tools/MapsTool.h"

#include "agent/AgentToolRecords.h"
#include "core/Endpoints.h"
#include "platform/desktop/GeoClueLocation.h"
#include "tools/Geocoder.h"
#include "platform/desktop/Launcher.h"
#include "core/Localization.h"
#include "tools/QueryEncoding.h"
#include "tools/ToolArguments.h"

#include <QList>
#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcMapsTool, "tarnel.tools.maps", QtInfoMsg)

namespace {

// How close the map opens on a single place: a few streets around it.
constexpr int kPlaceZoom = 17;

class GeocoderPlaces final : public PlaceFinder
{
public:
    explicit GeocoderPlaces(Geocoder &geocoder)
        : m_geocoder(geocoder)
    {
    }

    // GeocoderError derives from TarnelError, so every failure of firstPlace that it throws is
    // caught here, logged, and answered with nullopt.
    QCoro::Task<std::optional<GeoCoordinate>> find(QString text) override
    {
        try {
            const std::optional<GeoCoordinate> found = co_await m_geocoder.firstPlace(text);
            co_return found;
        } catch (const TarnelError &) {
            // A failed search is a place not found.
            qCWarning(lcMapsTool) << "place search failed";
        }
        co_return std::nullopt;
    }

private:
    Geocoder &m_geocoder;
};

QString degrees(double value)
{
    // Fixed notation with six decimals, so 48.8566 gives "48.856600" and never an exponent form.
    return QString::number(value, 'f', 6);
}

QString pointText(const GeoCoordinate &point)
{
    return degrees(point.latitude) + QLatin1Char(',') + degrees(point.longitude);
}

// Spaces and tabs only: a line break inside a place name is the model's own.
QString trimmedBlanks(const QString &text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    // "\t Paris \n" gives "Paris \n": trimming stops at the line break.
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString routingProfile(const QString &mode)
{
    // Case-insensitive, so "Transit" gets the foot profile; "cycling", an empty mode or any other
    // value gets the car profile.
    const QString lowered = mode.toLower();
    // The web map routes no public transport: a trip by transit is shown on
    // foot, the nearest it has.
    if (lowered == QLatin1String("walking") || lowered == QLatin1String("transit"))
        return QStringLiteral("fossgis_osrm_foot");
    return QStringLiteral("fossgis_osrm_car");
}

QCoro::Task<QString> showPlaces(QString text, PlaceFinder &places, Launcher &launcher)
{
    QStringList names;
    // "Paris | | Lyon" gives ["Paris", "Lyon"]; pieces left blank after trimming are dropped.
    for (const QString &piece : text.split(QLatin1Char('|'))) {
        const QString name = trimmedBlanks(piece);
        if (!name.isEmpty())
            names.append(name);
    }
    QList<MapPlace> found;
    for (const QString &name : std::as_const(names)) {
        const std::optional<GeoCoordinate> point = co_await places.find(name);
        // Names that are not found are skipped without a word. Only when none is found does the
        // answer say so.
        if (point)
            found.append(MapPlace{name, *point});
    }
    if (found.isEmpty())
        co_return QStringLiteral("Aucun lieu trouve");
    for (const MapPlace &place : std::as_const(found))
        launcher.openUrl(mapPlaceUrl(place));
    qCInfo(lcMapsTool) << "map opened on" << found.size() << "places";
    if (found.size() == 1)
        co_return QStringLiteral("Ouvert sur Plans.");
    co_return QString::number(found.size()) + QStringLiteral(" lieux ouverts sur Plans.");
}

QCoro::Task<QString> openDirections(std::optional<QString> source, QString destination, QString mode,
                                    PlaceFinder &places, CurrentLocation &here, Launcher &launcher)
{
    // The destination is looked up first. When it is missing, neither the start nor the user's
    // position is asked for.
    const std::optional<GeoCoordinate> to = co_await places.find(destination);
    if (!to)
        co_return QStringLiteral("Destination non trouvee : ") + destination;
    std::optional<MapPlace> start;
    // An empty source counts as no source, so the user's position is tried. If locate gives
    // nothing, start stays empty and the page leaves the start for the user.
    if (source && !source->isEmpty()) {
        const std::optional<GeoCoordinate> from = co_await places.find(*source);
        if (!from)
            co_return QStringLiteral("Depart non trouve : ") + *source;
        start = MapPlace{*source, *from};
    } else {
        const std::optional<GeoCoordinate> position = co_await here.locate();
        if (position)
            start = MapPlace{QString(), *position};
    }
    launcher.openUrl(mapDirectionsUrl(start, MapPlace{destination, *to}, mode));
    qCInfo(lcMapsTool) << "directions opened" << (start ? "with a start" : "without a start");
    co_return QStringLiteral("Itineraire ouvert sur Plans.");
}

} // namespace

std::unique_ptr<PlaceFinder> PlaceFinder::through(Geocoder &geocoder)
{
    return std::make_unique<GeocoderPlaces>(geocoder);
}

QUrl mapPlaceUrl(const MapPlace &place)
{
    const QString latitude = degrees(place.point.latitude);
    const QString longitude = degrees(place.point.longitude);
    return urlWithQuery(Endpoints::base(Endpoints::Service::Map), QStringLiteral("/search"),
                        {{QStringLiteral("query"), place.name},
                         {QStringLiteral("mlat"), latitude},
                         {QStringLiteral("mlon"), longitude}},
                        QStringLiteral("map=%1/%2/%3").arg(kPlaceZoom).arg(latitude, longitude));
}

QUrl mapDirectionsUrl(const std::optional<MapPlace> &start, const MapPlace &destination, const QString &mode)
{
    // An empty first point leaves the start field for the user.
    const QString route = (start ? pointText(start->point) : QString()) + QLatin1Char(';')
        + pointText(destination.point);
    QList<std::pair<QString, QString>> items{{QStringLiteral("engine"), routingProfile(mode)},
                                             {QStringLiteral("route"), route}};
    // "from" is added only for a named start, so the user's own position carries no label.
    if (start && !start->name.isEmpty())
        items.append({QStringLiteral("from"), start->name});
    items.append({QStringLiteral("to"), destination.name});
    return urlWithQuery(Endpoints::base(Endpoints::Service::Map), QStringLiteral("/directions"), items);
}

QCoro::Task<QString> runMaps(QJsonObject arguments, PlaceFinder &places, CurrentLocation &here,
                                        Launcher &launcher)
{
    // The default action is "search", and the value is lowered; any action other than "directions"
    // is treated as a search.
    const QString action = stringArgument(arguments, QStringLiteral("action"), QStringLiteral("search")).toLower();
    if (action == QLatin1String("directions")) {
        const QString destination = stringArgument(arguments, QStringLiteral("destination"));
        if (destination.isEmpty())
            co_return L(QStringLiteral("tool_maps_no_destination"));
        const QJsonValue sourceValue = arguments.value(QStringLiteral("source"));
        // A source that is not a string, such as a number or null, counts as absent.
        const std::optional<QString> source
            = sourceValue.isString() ? std::optional<QString>(sourceValue.toString()) : std::nullopt;
        const QString mode = stringArgument(arguments, QStringLiteral("mode"), QStringLiteral("driving"));
        QCoro::Task<QString> directions = openDirections(source, destination, mode, places, here, launcher);
        const QString answer = co_await std::move(directions);
        co_return answer;
    }

    // An empty "query" is still the search asked for: "destination" stands
    // in only when "query" is missing.
    const QJsonValue query = arguments.value(QStringLiteral("query"));
    // {"query": ""} yields an empty text and the no-query answer; "destination" is not consulted.
    const QString text = query.isString() ? query.toString() : stringArgument(arguments, QStringLiteral("destination"));
    if (text.isEmpty())
        co_return L(QStringLiteral("tool_maps_no_query"));
    QCoro::Task<QString> shown = showPlaces(text, places, launcher);
    const QString answer = co_await std::move(shown);
    co_return answer;
}

AgentTool makeMapsTool(PlaceFinder &places, CurrentLocation &here, Launcher &launcher)
{
    return AgentToolRecords::record(QStringLiteral("system_apple_maps"),
                                    [&places, &here, &launcher](QJsonObject arguments) {
                                        return runMaps(std::move(arguments), places, here, launcher);
                                    });
}
