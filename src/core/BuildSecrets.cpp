#include "core/BuildSecrets.h"

#include "core/UserDefaults.h"

namespace BuildSecrets {
namespace {

QString read(const UserDefaults &settings, const char *name)
{
    const QString fromEnvironment = qEnvironmentVariable(name);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return settings.stringValue(QString::fromLatin1(name)).value_or(QString());
}

} // namespace

QString backendBearerToken(const UserDefaults &settings)
{
    return read(settings, backendTokenName);
}

QString backendAppKey(const UserDefaults &settings)
{
    return read(settings, backendAppKeyName);
}

} // namespace BuildSecrets
