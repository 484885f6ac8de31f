#include "platform/desktop/GeoClueLocation.h"
#include "tools/MapsTool.h"
#include "RecordingLauncher.h"
#include "ScopedEnvironment.h"
#include "TestRegistry.h"
#include "core/TextLanguage.h"
#include "ToolTestSupport.h"

#include <QHash>
#include <QTest>
#include <QUrlQuery>

namespace {

// Knows a few places; records what it was asked, in order.
class KnownPlaces final : public PlaceFinder
{
public:
    // Logs the text before looking it up, so misses such as "Atlantide" still appear in asked().
    // The lookup is an exact key match, so any trimming of the query pieces has to happen before
    // this call.
    QCoro::Task<std::optional<GeoCoordinate>> find(QString text) override
    {
        m_asked << text;
        const auto found = m_places.constFind(text);
        if (found == m_places.cend())
            co_return std::nullopt;
        co_return *found;
    }

    QStringList asked() const { return m_asked; }

private:
    // Latitude then longitude. The last entry has a negative latitude and a name full of
    // characters that must be percent-encoded in a URL.
    const QHash<QString, GeoCoordinate> m_places{
        {QStringLiteral("Colisee Rome"), {41.8902, 12.4922}},
        {QStringLiteral("Fontaine de Trevi Rome"), {41.9009, 12.4833}},
        {QStringLiteral("Pantheon Rome"), {41.8986, 12.4769}},
        {QStringLiteral("Gare de Lyon"), {48.8443, 2.3744}},
        {QStringLiteral("Café & Bar #1 + Co=op"), {-33.8568, 151.2153}},
    };
    QStringList m_asked;
};

// Stands in for the device position: locate() always gives the same optional value, so a null one
// plays a device that cannot tell where it is.
class FixedLocation final : public CurrentLocation
{
public:
    explicit FixedLocation(std::optional<GeoCoordinate> position)
        : m_position(position)
    {
    }

    QCoro::Task<std::optional<GeoCoordinate>> locate() override
    {
        // Counted on each call; the maps rows expect exactly one call when directions start from
        // here and none otherwise.
        ++m_asked;
        co_return m_position;
    }

    int asked() const { return m_asked; }

private:
    std::optional<GeoCoordinate> m_position;
    int m_asked = 0;
};

// Start of the directions from here; it shows up as 48.856600%2C2.352200 at the head of the route.
const GeoCoordinate kHome{48.8566, 2.3522};

} // namespace

class TstMapsTool : public QObject
{
    Q_OBJECT

private slots:
    // The answers are checked in French, the tools' own language, whatever
    // the tests before these left.
    void init() { TextLanguage::setAppLanguage(QStringLiteral("fr")); }
    void cleanup() { TextLanguage::setAppLanguage(std::nullopt); }

    void maps_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<bool>("knowsHere");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("searched");
        QTest::addColumn<bool>("located");

        // Coordinates are printed with six decimals, 41.8902 as 41.890200. They appear twice: as
        // the marker in mlat/mlon, and in the fragment after zoom level 17.
        const QString colisee = "https://map.example/search?query=Colisee%20Rome&mlat=41.890200&mlon=12.492200"
                                "#map=17/41.890200/12.492200";
        const QString trevi = "https://map.example/search?query=Fontaine%20de%20Trevi%20Rome&mlat=41.900900"
                              "&mlon=12.483300#map=17/41.900900/12.483300";
        const QString pantheon = "https://map.example/search?query=Pantheon%20Rome&mlat=41.898600&mlon=12.476900"
                                 "#map=17/41.898600/12.476900";
        const QStringList rome{"Colisee Rome", "Fontaine de Trevi Rome", "Pantheon Rome"};

        QTest::newRow("one place") << QByteArray(R"({"action":"search","query":"Colisee Rome"})") << true
                                   << "Ouvert sur Plans." << QStringList{colisee} << QStringList{"Colisee Rome"} << false;
        // The query splits at each bar, and each piece is trimmed of blanks and tabs. The empty
        // middle piece is dropped without a search, and the URLs follow the order of the pieces.
        // Three places opened give the counted answer.
        QTest::newRow("three places, one empty piece, in the order asked")
            << QByteArray(R"({"query":" Colisee Rome |  | Fontaine de Trevi Rome\t|Pantheon Rome "})") << true
            << "3 lieux ouverts sur Plans." << QStringList{colisee, trevi, pantheon} << rome << false;
        QTest::newRow("one of three not found")
            << QByteArray(R"({"query":"Colisee Rome | Atlantide | Pantheon Rome"})") << true
            << "2 lieux ouverts sur Plans." << QStringList{colisee, pantheon}
            << QStringList{"Colisee Rome", "Atlantide", "Pantheon Rome"} << false;
        QTest::newRow("none found") << QByteArray(R"({"query":"Atlantide | El Dorado"})") << true
                                    << "Aucun lieu trouve" << QStringList{} << QStringList{"Atlantide", "El Dorado"}
                                    << false;
        // Bars and blanks alone leave no piece, so nothing is searched, yet the answer is the
        // not-found one rather than the missing-search one.
        QTest::newRow("only bars") << QByteArray(R"({"query":" | |"})") << true << "Aucun lieu trouve" << QStringList{}
                                   << QStringList{} << false;
        QTest::newRow("destination stands for a missing query")
            << QByteArray(R"({"destination":"Colisee Rome"})") << true << "Ouvert sur Plans." << QStringList{colisee}
            << QStringList{"Colisee Rome"} << false;
        // A query key that is present wins over destination even when empty, so the destination is
        // never searched.
        QTest::newRow("an empty query is still the query")
            << QByteArray(R"({"query":"","destination":"Colisee Rome"})") << true << "Recherche manquante"
            << QStringList{} << QStringList{} << false;
        QTest::newRow("nothing to search") << QByteArray("{}") << true << "Recherche manquante" << QStringList{}
                                           << QStringList{} << false;
        QTest::newRow("another action searches") << QByteArray(R"({"action":"route","query":"Colisee Rome"})") << true
                                                 << "Ouvert sur Plans." << QStringList{colisee}
                                                 << QStringList{"Colisee Rome"} << false;
        QTest::newRow("place texts are encoded")
            << QByteArray("{\"query\":\"Café & Bar #1 + Co=op\"}") << true << "Ouvert sur Plans."
            << QStringList{"https://map.example/search?query=Caf%C3%A9%20%26%20Bar%20%231%20%2B%20Co%3Dop"
                           "&mlat=-33.856800&mlon=151.215300#map=17/-33.856800/151.215300"}
            << QStringList{"Café & Bar #1 + Co=op"} << false;

        // The action matches in any case. The route holds the start, then the destination, each as
        // latitude%2Clongitude, joined by %3B. Walking picks the foot engine, and from/to carry
        // the place names. The destination is searched before the start.
        QTest::newRow("directions from a place")
            << QByteArray(R"({"action":"Directions","destination":"Colisee Rome","source":"Gare de Lyon","mode":"walking"})")
            << true << "Itineraire ouvert sur Plans."
            << QStringList{"https://map.example/directions?engine=fossgis_osrm_foot"
                           "&route=48.844300%2C2.374400%3B41.890200%2C12.492200&from=Gare%20de%20Lyon&to=Colisee%20Rome"}
            << QStringList{"Colisee Rome", "Gare de Lyon"} << false;
        // With no source the start is the current position, asked for once. No from parameter is
        // added, and the absent mode picks the car engine.
        QTest::newRow("directions from here")
            << QByteArray("{\"action\":\"directions\",\"destination\":\"Café & Bar #1 + Co=op\"}") << true
            << "Itineraire ouvert sur Plans."
            << QStringList{"https://map.example/directions?engine=fossgis_osrm_car"
                           "&route=48.856600%2C2.352200%3B-33.856800%2C151.215300"
                           "&to=Caf%C3%A9%20%26%20Bar%20%231%20%2B%20Co%3Dop"}
            << QStringList{"Café & Bar #1 + Co=op"} << true;
        // An empty source also means here. With the position unknown, the route begins directly
        // with %3B and no place is searched for the start.
        QTest::newRow("an empty source is here, unknown: the start is left empty")
            << QByteArray(R"({"action":"directions","destination":"Colisee Rome","source":"","mode":"transit"})")
            << false << "Itineraire ouvert sur Plans."
            << QStringList{"https://map.example/directions?engine=fossgis_osrm_foot"
                           "&route=%3B41.890200%2C12.492200&to=Colisee%20Rome"}
            << QStringList{"Colisee Rome"} << true;
        QTest::newRow("no destination, whatever the query")
            << QByteArray(R"({"action":"directions","query":"Colisee Rome"})") << true << "Destination manquante"
            << QStringList{} << QStringList{} << false;
        // A destination that is not found ends the run, so the source never reaches the search
        // log.
        QTest::newRow("destination not found: the start is not searched")
            << QByteArray(R"({"action":"directions","destination":"Atlantide","source":"Gare de Lyon"})") << true
            << "Destination non trouvee : Atlantide" << QStringList{} << QStringList{"Atlantide"} << false;
        QTest::newRow("start not found")
            << QByteArray(R"({"action":"directions","destination":"Colisee Rome","source":"El Dorado"})") << true
            << "Depart non trouve : El Dorado" << QStringList{} << QStringList{"Colisee Rome", "El Dorado"} << false;
    }

    void maps()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(bool, knowsHere);
        QFETCH(QString, answer);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, searched);
        QFETCH(bool, located);
        ScopedEnvironment map("TARNEL_MAP_URL", QByteArray("https://map.example"));
        KnownPlaces places;
        // knowsHere false gives a location that answers with no position.
        FixedLocation here(knowsHere ? std::optional<GeoCoordinate>(kHome) : std::nullopt);
        RecordingLauncher launcher;

        QCOMPARE(answerOf(runMaps(toolArguments(arguments.constData()), places, here, launcher)), answer);
        QStringList urls;
        // Compared in encoded form, so the percent escapes themselves are what is checked.
        for (const QUrl &url : launcher.urls())
            urls << QString::fromLatin1(url.toEncoded());
        QCOMPARE(urls, opened);
        QCOMPARE(places.asked(), searched);
        // located says whether the tool had to ask for the position: exactly once then, never
        // otherwise.
        QCOMPARE(here.asked(), located ? 1 : 0);
    }

    // The mode value is pasted raw into the JSON, so a row can give a string in any case or a
    // number; an empty array leaves the key out.
    void modes_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("engine");
        QTest::newRow("absent") << QByteArray() << "fossgis_osrm_car";
        QTest::newRow("driving") << QByteArray(R"("driving")") << "fossgis_osrm_car";
        QTest::newRow("Walking") << QByteArray(R"("Walking")") << "fossgis_osrm_foot";
        QTest::newRow("TRANSIT") << QByteArray(R"("TRANSIT")") << "fossgis_osrm_foot";
        // Only walking and transit, in any case, give the foot engine. Any other text, a number or
        // no mode at all gives the car engine.
        QTest::newRow("bicycle") << QByteArray(R"("bicycle")") << "fossgis_osrm_car";
        QTest::newRow("not a text") << QByteArray("2") << "fossgis_osrm_car";
    }

    void modes()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, engine);
        KnownPlaces places;
        FixedLocation here(kHome);
        RecordingLauncher launcher;
        QByteArray arguments = R"({"action":"directions","destination":"Pantheon Rome")";
        if (!mode.isEmpty())
            arguments += R"(,"mode":)" + mode;
        arguments += '}';

        QCOMPARE(answerOf(runMaps(toolArguments(arguments.constData()), places, here, launcher)),
                 QStringLiteral("Itineraire ouvert sur Plans."));
        QCOMPARE(launcher.urls().size(), 1);
        // QUrlQuery reads the query part of the single opened URL, so only the engine item is
        // checked here.
        QCOMPARE(QUrlQuery(launcher.urls().constFirst()).queryItemValue(QStringLiteral("engine")), engine);
    }
};

TARNEL_TEST(TstMapsTool)
#include "tst_mapstool.moc"
