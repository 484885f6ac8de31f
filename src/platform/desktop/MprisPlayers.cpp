/*
 * Drives desktop media players over MPRIS on the given D-Bus connection. choosePlayer lists the
 * bus names, keeps those with the MPRIS player prefix, sorts them, and asks each one's
 * PlaybackStatus in turn, taking the first that is playing or else the first by name. send and
 * openUri each choose a player afresh and then call one Player method through call. openUri then
 * reads the Metadata back through nowPlaying. Every bus call waits at most m_timeout, and any
 * reply that is not a method reply (an error or no answer in time) counts as a refusal.
 */
#include "platform/desktop/MprisPlayers.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <QCoro/QCoroDBusPendingCall>

Q_LOGGING_CATEGORY(lcMpris, "tarnel.platform.players", QtInfoMsg)

namespace {

// A bus name is a player only when it starts with this prefix, followed by the player's own
// instance part.
const QString kPlayerPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kPlayerPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Maps each Command to the MPRIS Player method of the same name; the switch covers all four
// values.
QString methodName(MediaPlayers::Command command)
{
    switch (command) {
    case MediaPlayers::Command::Play:
        return QStringLiteral("Play");
    case MediaPlayers::Command::Pause:
        return QStringLiteral("Pause");
    case MediaPlayers::Command::Next:
        return QStringLiteral("Next");
    case MediaPlayers::Command::Previous:
        return QStringLiteral("Previous");
    }
    Q_UNREACHABLE();
}

// Only builds the Properties.Get call for `property` on the Player interface; the caller sends and
// awaits it.
QDBusMessage propertyGet(const QString &player, const QString &property)
{
    QDBusMessage get = QDBusMessage::createMethodCall(player, kPlayerPath, kPropertiesInterface, QStringLiteral("Get"));
    get << kPlayerInterface << property;
    return get;
}

// The value of a Properties.Get reply, unwrapped from its variant.
QVariant propertyValue(const QDBusMessage &reply)
{
    // An error or timed-out reply gives an invalid QVariant, so nowPlaying reports nothing and
    // choosePlayer's status test reads an empty string, which is not "Playing".
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// xesam:artist is a list of names; a player that sends one text is taken too.
QString artistText(const QVariant &value)
{
    // A list read from the bus usually arrives still marshalled; for example, ["A", "B"] becomes
    // "A, B".
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QStringList>(value.value<QDBusArgument>()).join(QStringLiteral(", "));
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

} // namespace

MprisPlayers::MprisPlayers(QDBusConnection bus, std::chrono::milliseconds timeout)
    : m_bus(std::move(bus))
    , m_timeout(timeout)
{
}

QCoro::Task<std::optional<QString>> MprisPlayers::choosePlayer()
{
    if (!m_bus.isConnected())
        co_return std::nullopt;
    const QDBusMessage listNames = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    // If ListNames fails, the reply has no arguments, value(0) is invalid and the loop sees no
    // names, so the result is none.
    const QDBusMessage names = co_await m_bus.asyncCall(listNames, int(m_timeout.count()));
    QStringList players;
    for (const QString &name : names.arguments().value(0).toStringList()) {
        if (name.startsWith(kPlayerPrefix))
            players.append(name);
    }
    // The bus lists names in no particular order.
    players.sort();
    // The players are asked one after another, so with n players this can wait up to n timeouts;
    // for sorted names A, B, C where B and C play, B is chosen.
    for (const QString &player : std::as_const(players)) {
        const QDBusMessage status = co_await m_bus.asyncCall(propertyGet(player, QStringLiteral("PlaybackStatus")),
                                                            int(m_timeout.count()));
        if (propertyValue(status).toString() == QLatin1String("Playing"))
            co_return player;
    }
    if (players.isEmpty())
        co_return std::nullopt;
    co_return players.constFirst();
}

// A player that errors or stays silent past m_timeout is logged and gives false; the reply's
// contents are otherwise ignored.
QCoro::Task<bool> MprisPlayers::call(QString player, QString method, QVariantList arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(player, kPlayerPath, kPlayerInterface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = co_await m_bus.asyncCall(message, int(m_timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcMpris) << "player refused" << method << reply.errorName();
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> MprisPlayers::send(Command command)
{
    const std::optional<QString> player = co_await choosePlayer();
    if (!player) {
        qCInfo(lcMpris) << "no media player for" << methodName(command);
        co_return false;
    }
    qCDebug(lcMpris) << "media player command" << methodName(command);
    const bool done = co_await call(*player, methodName(command), QVariantList());
    co_return done;
}

QCoro::Task<std::optional<NowPlaying>> MprisPlayers::nowPlaying(QString player)
{
    const QDBusMessage reply = co_await m_bus.asyncCall(propertyGet(player, QStringLiteral("Metadata")),
                                                       int(m_timeout.count()));
    const QVariant value = propertyValue(reply);
    if (!value.isValid())
        co_return std::nullopt;
    // Metadata is a string-to-variant map that may come either still marshalled or already
    // converted.
    const QVariantMap metadata = value.canConvert<QDBusArgument>()
        ? qdbus_cast<QVariantMap>(value.value<QDBusArgument>())
        : value.toMap();
    NowPlaying playing;
    // Missing keys give an empty title, artist or URL rather than failing.
    playing.title = metadata.value(QStringLiteral("xesam:title")).toString();
    playing.artist = artistText(metadata.value(QStringLiteral("xesam:artist")));
    playing.url = QUrl(metadata.value(QStringLiteral("xesam:url")).toString());
    co_return playing;
}

QCoro::Task<std::optional<NowPlaying>> MprisPlayers::openUri(QUrl uri)
{
    const std::optional<QString> player = co_await choosePlayer();
    if (!player) {
        qCInfo(lcMpris) << "no media player to open a track";
        co_return std::nullopt;
    }
    // OpenUri takes the URI as a string, percent-encoded in full.
    const QVariantList arguments{uri.toString(QUrl::FullyEncoded)};
    const bool opened = co_await call(*player, QStringLiteral("OpenUri"), arguments);
    if (!opened)
        co_return std::nullopt;
    qCInfo(lcMpris) << "track handed to the media player";
    // A failed Metadata read still counts as opened: the result is an empty NowPlaying, so none
    // means only no player or a refusal.
    const std::optional<NowPlaying> playing = co_await nowPlaying(*player);
    co_return playing.value_or(NowPlaying{});
}
