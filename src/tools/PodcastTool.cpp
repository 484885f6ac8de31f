#include "tools/PodcastTool.h"

#include "agent/AgentToolRecords.h"
#include "platform/desktop/Launcher.h"
#include "tools/ToolArguments.h"

#include <QJsonArray>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// The first `count` characters as a reader counts them: an accented letter
// or an emoji made of several code points is one.
QString firstCharacters(const QString &text, int count)
{
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = boundaries.toNextBoundary();
        if (next < 0)
            break;
        end = next;
        ++taken;
    }
    return text.left(end);
}

// The "results" array of an answer when it is one made only of objects.
std::optional<QList<QJsonObject>> resultObjects(const QJsonDocument &document)
{
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue results = document.object().value(QStringLiteral("results"));
    if (!results.isArray())
        return std::nullopt;
    QList<QJsonObject> objects;
    for (const QJsonValue &result : results.toArray()) {
        if (!result.isObject())
            return std::nullopt;
        objects.append(result.toObject());
    }
    return objects;
}

QString textField(const QJsonObject &object, const QString &key, const QString &fallback = {})
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

qint64 integerField(const QJsonObject &object, const QString &key)
{
    return object.value(key).toInteger(0);
}

// Only web pages: a text from the model must not open a local file or
// start a program through some other scheme.
QUrl episodePage(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || url.host().isEmpty())
        return {};
    return url;
}

QCoro::Task<QString> searchPodcasts(QString query, int limit, PodcastDirectory directory)
{
    const QUrl url = PodcastDirectory::searchUrl(query);
    if (!url.isValid())
        co_return QStringLiteral("Erreur de recherche");
    const std::optional<QJsonDocument> answer = co_await directory.get(url);
    if (!answer)
        co_return QStringLiteral("Erreur de recherche podcast");
    const std::optional<QList<QJsonObject>> podcasts = resultObjects(*answer);
    if (!podcasts || podcasts->isEmpty())
        co_return QStringLiteral("Aucun podcast trouve pour: ") + query;

    if (podcasts->size() == 1) {
        const QJsonObject &podcast = podcasts->constFirst();
        const QString name = textField(podcast, QStringLiteral("collectionName"), QStringLiteral("?"));
        const QString id = QString::number(integerField(podcast, QStringLiteral("collectionId")));
        const QString episodes = co_await podcastEpisodes(id, limit, directory);
        co_return QStringLiteral("Podcast: ") + name + QLatin1Char('\n') + episodes;
    }

    QString lines = QStringLiteral("Podcasts trouves:\n");
    for (qsizetype i = 0; i < podcasts->size(); ++i) {
        const QJsonObject &podcast = podcasts->at(i);
        lines += QString::number(i + 1) + QStringLiteral(". ")
            + textField(podcast, QStringLiteral("collectionName"), QStringLiteral("?")) + QStringLiteral(" par ")
            + textField(podcast, QStringLiteral("artistName")) + QStringLiteral(" (podcast_id: ")
            + QString::number(integerField(podcast, QStringLiteral("collectionId"))) + QStringLiteral(")\n");
    }
    lines += QStringLiteral("Utilise podcast_id pour voir les episodes.");
    co_return lines;
}

} // namespace

QString podcastEpisodeLine(int index, const QJsonObject &episode)
{
    const qint64 minutes = integerField(episode, QStringLiteral("trackTimeMillis")) / 60000;
    const QJsonValue shortDescription = episode.value(QStringLiteral("shortDescription"));
    const QString summary = shortDescription.isString() ? shortDescription.toString()
                                                        : textField(episode, QStringLiteral("description"));
    return QString::number(index + 1) + QStringLiteral(". ")
        + textField(episode, QStringLiteral("trackName"), QStringLiteral("?")) + QStringLiteral(" (")
        + QString::number(minutes) + QStringLiteral(" min, ")
        + firstCharacters(textField(episode, QStringLiteral("releaseDate")), 10) + QStringLiteral(") — ")
        + firstCharacters(summary, 80) + QStringLiteral("... (open_url: ")
        + textField(episode, QStringLiteral("trackViewUrl")) + QStringLiteral(")");
}

QCoro::Task<QString> podcastEpisodes(QString podcastId, int limit, PodcastDirectory directory)
{
    const QUrl url = PodcastDirectory::lookupUrl(podcastId, limit);
    if (!url.isValid())
        co_return QStringLiteral("Erreur");
    const std::optional<QJsonDocument> answer = co_await directory.get(url);
    if (!answer)
        co_return QStringLiteral("Erreur de chargement des episodes");
    const std::optional<QList<QJsonObject>> results = resultObjects(*answer);
    if (!results)
        co_return QStringLiteral("Aucun episode trouve");
    // The lookup lists the podcast itself among its episodes.
    QStringList lines;
    for (const QJsonObject &result : *results) {
        if (textField(result, QStringLiteral("wrapperType")) == QLatin1String("podcastEpisode"))
            lines.append(podcastEpisodeLine(int(lines.size()), result));
    }
    if (lines.isEmpty())
        co_return QStringLiteral("Aucun episode trouve");
    co_return lines.join(QLatin1Char('\n'));
}

QCoro::Task<QString> runPodcastEpisodes(QJsonObject arguments, PodcastDirectory directory, Launcher &launcher)
{
    const QString query = stringArgument(arguments, QStringLiteral("query"));
    const QString podcastId = stringArgument(arguments, QStringLiteral("podcast_id"));
    const int limit = wholeNumberArgument(arguments, QStringLiteral("limit"), 10);
    const QString openUrl = stringArgument(arguments, QStringLiteral("open_url"));

    if (!openUrl.isEmpty()) {
        const QUrl page = episodePage(openUrl);
        if (page.isEmpty())
            co_return QStringLiteral("URL invalide");
        // Whether the browser then shows it is not known here.
        launcher.openUrl(page);
        co_return QStringLiteral("Episode ouvert dans Apple Podcasts");
    }
    if (!podcastId.isEmpty()) {
        const QString episodes = co_await podcastEpisodes(podcastId, limit, directory);
        co_return episodes;
    }
    if (!query.isEmpty()) {
        const QString found = co_await searchPodcasts(query, limit, directory);
        co_return found;
    }
    co_return QStringLiteral("Donne-moi le nom du podcast");
}

AgentTool makePodcastEpisodesTool(QNetworkAccessManager &network, Launcher &launcher)
{
    return AgentToolRecords::record(QStringLiteral("apple_podcast_episodes"),
                                    [&network, &launcher](QJsonObject arguments) {
                                        return runPodcastEpisodes(std::move(arguments), PodcastDirectory(network),
                                                                  launcher);
                                    });
}
