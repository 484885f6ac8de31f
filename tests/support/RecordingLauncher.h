#pragma once

#include "platform/desktop/Launcher.h"

#include <QList>

// A launcher that opens nothing: it records the links and desktop ids it is
// asked to open and says each worked unless told otherwise.
class RecordingLauncher final : public Launcher
{
public:
    bool openUrl(const QUrl &url) override
    {
        m_urls << url;
        return m_succeeds;
    }

    std::optional<LaunchedApplication> openApplication(const QStringList &desktopIds) override
    {
        m_applications << desktopIds;
        if (!m_succeeds)
            return std::nullopt;
        return LaunchedApplication{4242, {}};
    }

    void setSucceeds(bool succeeds) { m_succeeds = succeeds; }
    const QList<QUrl> &urls() const { return m_urls; }
    const QList<QStringList> &applications() const { return m_applications; }

private:
    bool m_succeeds = true;
    QList<QUrl> m_urls;
    QList<QStringList> m_applications;
};
