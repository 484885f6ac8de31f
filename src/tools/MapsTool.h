#pragma once

#include "agent/AgentTool.h"
#include "platform/desktop/GeoCoordinate.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class CurrentLocation;
class Geocoder;
class Launcher;

// Finds where a place named in words is.
class PlaceFinder
{
public:
    virtual ~PlaceFinder() = default;

    // The first place found for `text`; none when nothing is found or the
    // search fails. Never throws.
    virtual QCoro::Task<std::optional<GeoCoordinate>> find(QString text) = 0;

    // Through `geocoder`, which spaces its requests a second apart and
    // outlives the finder.
    static std::unique_ptr<PlaceFinder> through(Geocoder &geocoder);
};

// One end of a route: a point, and the words it was found from (none for
// the user's own position).
struct MapPlace
{
    QString name;
    GeoCoordinate point;
};

// The web map (Endpoints' Map entry) at `place`, with a pin on it and its
// name in the search field.
QUrl mapPlaceUrl(const MapPlace &place);

// The web map's directions page from `start` (none: the start is left for
// the user to fill in) to `destination`, with the routing profile of `mode`
// ("walking", "transit", anything else driving).
QUrl mapDirectionsUrl(const std::optional<MapPlace> &start, const MapPlace &destination, const QString &mode);

// Shows places on the web map, or a route to a place. The searches run one
// after the other, so the places open in the order they were asked. Never
// throws.
QCoro::Task<QString> runMaps(QJsonObject arguments, PlaceFinder &places, CurrentLocation &here,
                                        Launcher &launcher);

// Finds places through `places` and the user through `here`, which outlive
// the record.
AgentTool makeMapsTool(PlaceFinder &places, CurrentLocation &here, Launcher &launcher);
