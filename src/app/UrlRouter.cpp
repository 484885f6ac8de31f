#include "app/UrlRouter.h"

#include "app/AppLog.h"
#include "integrations/oauth/GoogleOAuth.h"
#include "integrations/oauth/NotionOAuth.h"
#include "integrations/oauth/SpotifyOAuth.h"

#include <tarnel/BuildConfig.h>

UrlRouter::UrlRouter(SignIns signIns, QObject *parent)
    : QObject(parent)
    , m_signIns(std::move(signIns))
{
}

void UrlRouter::openUrls(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        // Any local program can ask the running instance to open a URL:
        // only the app's own scheme is taken.
        if (url.scheme() != QLatin1String(BuildConfig::urlScheme)) {
            qCDebug(lcApp) << "Ignored a URL of scheme" << url.scheme();
            continue;
        }
        const QString host = url.host();
        // The query holds authorisation codes: log the host only.
        qCDebug(lcApp) << "Callback URL for host" << host;
        if (host == QLatin1String("notion"))
            m_signIns.notion().handleCallback(url);
        else if (host == QLatin1String("spotify"))
            m_signIns.spotify().handleCallback(url);
        else if (host == QLatin1String("google-callback") || host == QLatin1String("google"))
            m_signIns.google().handleCallback(url);
    }
}
