#include "integrations/IntegrationsLog.h"

#include "core/TarnelError.h"

Q_LOGGING_CATEGORY(lcIntegrations, "tarnel.integrations", QtInfoMsg)

QString failureText(const std::exception_ptr &failure)
{
    if (!failure)
        return QStringLiteral("no failure");
    try {
        std::rethrow_exception(failure);
    } catch (const TarnelError &error) {
        return error.description();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}
