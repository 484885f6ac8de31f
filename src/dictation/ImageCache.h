#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

// The floating button's seven pictures, looked up once: a cache over
// kApplicationFolder holds those the application carries; a picture missing
// from it is left out without a message.
class ImageCache
{
public:
    // In the order they are loaded.
    static const QStringList kImageNames;

    // Where the application carries its pictures.
    static const QString kApplicationFolder;

    // Looks the pictures up in `folder` (a resource or file folder); an
    // empty folder gives an empty cache.
    explicit ImageCache(const QString &folder);

    void preload();
    // The picture stored under `name`; empty when there is none.
    QUrl image(const QString &name) const { return m_cache.value(name); }
    bool isEmpty() const { return m_cache.isEmpty(); }

private:
    QString m_folder;
    QHash<QString, QUrl> m_cache;
};
