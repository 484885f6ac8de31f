#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

class GoogleOAuth;
class NotionOAuth;
class SpotifyOAuth;

// Hands the "tarnel:" links that the desktop opens in the app (the sign-in
// pages' callbacks) to the service they are for, by host. Main thread only.
class UrlRouter : public QObject
{
    Q_OBJECT
public:
    // The three sign-ins, each reached when a link for it first comes.
    struct SignIns
    {
        std::function<NotionOAuth &()> notion;
        std::function<SpotifyOAuth &()> spotify;
        std::function<GoogleOAuth &()> google;
    };

    explicit UrlRouter(SignIns signIns, QObject *parent = nullptr);

public slots:
    // In order; a link of another scheme or an unknown host is ignored.
    void openUrls(const QList<QUrl> &urls);

private:
    SignIns m_signIns;
};
