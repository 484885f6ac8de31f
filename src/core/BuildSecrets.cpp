#include "core/BuildSecrets.h"

#include "core/UserDefaults.h"

namespace BuildSecrets {
namespace {

QString read(const char *name)
{
    const QString fromEnvironment = qEnvironmentVariable(name);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return UserDefaults::shared().stringValue(QString::fromLatin1(name)).value_or(QString());
}

} // namespace

QString backendBearerToken()
{
    return read(backendTokenName);
}

QString backendAppKey()
{
    return read(backendAppKeyName);
}

} // namespace BuildSecrets
