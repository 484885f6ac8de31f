/*
 * Reads each integration setting from its environment variable first and falls back to the
 * compiled-in value; base() further keeps only scheme, host and port of an override that has both
 * a scheme and a host.
 */
#include "integrations/common/ServiceConfig.h"

namespace ServiceConfig {

QString value(const char *name, const char *buildValue)
{
    const QString overridden = qEnvironmentVariable(name);
    return overridden.isEmpty() ? QString::fromUtf8(buildValue) : overridden;
}

QUrl base(const char *name, const char *buildValue)
{
    const QUrl overridden(qEnvironmentVariable(name), QUrl::StrictMode);
    if (overridden.isValid() && !overridden.scheme().isEmpty() && !overridden.host().isEmpty())
        return overridden.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return QUrl(QString::fromUtf8(buildValue));
}

} // namespace ServiceConfig
