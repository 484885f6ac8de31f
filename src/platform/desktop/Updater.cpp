/*
 * Keeps the download page and a started flag; a check opens that page, and does nothing when its
 * URL is invalid.
 */
#include "platform/desktop/Updater.h"

#include <QDesktopServices>

Updater::Updater(const QUrl &downloadPage, QObject *parent)
    : QObject(parent)
    , m_downloadPage(downloadPage)
{
}

void Updater::start()
{
    m_started = true;
}

bool Updater::isStarted() const
{
    return m_started;
}

void Updater::checkForUpdates()
{
    if (m_downloadPage.isValid())
        QDesktopServices::openUrl(m_downloadPage);
}
