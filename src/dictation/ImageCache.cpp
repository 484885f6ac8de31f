/*
 * Maps each known picture name to the URL of its SVG file in one folder. The map is filled when
 * the cache is built, and later lookups only read it.
 */
#include "dictation/ImageCache.h"


#include <QFileInfo>

const QStringList ImageCache::kImageNames{
    QStringLiteral("dictee_sleeping"),  QStringLiteral("dictee_listening"), QStringLiteral("dictee_working"),
    QStringLiteral("agent_sleeping"),   QStringLiteral("agent_listening"),  QStringLiteral("agent_speaking"),
    QStringLiteral("agent_processing"),
};

const QString ImageCache::kApplicationFolder = QStringLiteral(":/fab");

ImageCache::ImageCache(const QString &folder)
    : m_folder(folder)
{
    preload();
}

void ImageCache::preload()
{
    // With no folder to look in, the cache stays empty and every lookup gives an empty URL.
    if (m_folder.isEmpty())
        return;
    for (const QString &name : kImageNames) {
        const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".svg");
        // A missing file leaves its name out of the map, so image() returns an empty URL for it.
        if (!QFileInfo::exists(path))
            continue;
        // A resource path like ":/fab/x.svg" becomes "qrc:/fab/x.svg"; any other path becomes a
        // file URL.
        m_cache.insert(name, path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path)
                                                              : QUrl::fromLocalFile(path));
    }
}
