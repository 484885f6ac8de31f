#include "core/Endpoints.h"

#include <tarnel/BuildConfig.h>

namespace Endpoints {
namespace {

struct Entry {
    const char *name;
    const char *defaultBase;
};

Entry entry(Service service)
{
    switch (service) {
    case Service::OpenAI:
        return {"OPENAI", "https://api.openai.com"};
    case Service::Backend:
        return {"BACKEND", BuildConfig::backendUrl};
    case Service::Notion:
        return {"NOTION", "https://api.notion.com"};
    case Service::Spotify:
        return {"SPOTIFY", "https://api.spotify.com"};
    case Service::Google:
        return {"GOOGLE", "https://www.googleapis.com"};
    case Service::Gmail:
        return {"GMAIL", "https://gmail.googleapis.com"};
    case Service::GoogleDocs:
        return {"DOCS", "https://docs.googleapis.com"};
    case Service::Podcasts:
        return {"PODCASTS", "https://itunes.apple.com"};
    case Service::Geocoder:
        return {"GEOCODER", "https://nominatim.openstreetmap.org"};
    case Service::Map:
        return {"MAP", "https://www.openstreetmap.org"};
    }
    Q_UNREACHABLE();
}

} // namespace

QString overrideVariable(Service service)
{
    return QStringLiteral("TARNEL_%1_URL").arg(QLatin1String(entry(service).name));
}

QUrl base(Service service)
{
    const QString overridden = qEnvironmentVariable(overrideVariable(service).toLatin1().constData());
    if (!overridden.isEmpty()) {
        const QUrl url(overridden, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
            return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    }
    return QUrl(QString::fromLatin1(entry(service).defaultBase));
}

QUrl url(Service service, const QString &path)
{
    QUrl result = base(service);
    result.setPath(path);
    return result;
}

} // namespace Endpoints
