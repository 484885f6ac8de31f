#pragma once

#include "agent/AgentTool.h"
#include "tools/PodcastDirectory.h"

#include <QJsonObject>
#include <QString>

class Launcher;
class QNetworkAccessManager;

// The lines of a podcast's most recent episodes, or the sentence saying why
// there are none. Never throws.
QCoro::Task<QString> podcastEpisodes(QString podcastId, int limit, PodcastDirectory directory);

// "1. Title (42 min, 2024-05-01) — summary... (open_url: page)" for the
// episode at `index` (from 0).
QString podcastEpisodeLine(int index, const QJsonObject &episode);

// Finds podcasts, lists a podcast's episodes, or opens an episode's page in
// the browser. Never throws.
QCoro::Task<QString> runPodcastEpisodes(QJsonObject arguments, PodcastDirectory directory, Launcher &launcher);

// Asks the directory through `network` and opens through `launcher`; both
// outlive it.
AgentTool makePodcastEpisodesTool(QNetworkAccessManager &network, Launcher &launcher);
