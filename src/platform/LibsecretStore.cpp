#include "LibsecretStore.h"

// GLib's headers use "signals" as a field name, which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcSecrets, "tarnel.secrets")

// Items are found by their two attributes alone, not by the schema's name,
// so an item keeps being found whatever tool stored it.
const SecretSchema *schema()
{
    static const SecretSchema definition = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &definition;
}

// Logs why the service failed; the message never holds an item's value.
void reportError(const char *operation, const QString &account, GError *error)
{
    if (!error)
        return;
    qCWarning(lcSecrets) << operation << account << "failed:" << error->message;
    g_error_free(error);
}

} // namespace

LibsecretStore::LibsecretStore(const QString &service)
    : m_service(service.toUtf8())
{
}

std::optional<QByteArray> LibsecretStore::read(const QString &account)
{
    const QByteArray accountBytes = account.toUtf8();
    GError *error = nullptr;
    SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &error,
                                                            "service", m_service.constData(),
                                                            "account", accountBytes.constData(),
                                                            nullptr);
    if (!value) {
        reportError("read", account, error);
        return std::nullopt;
    }
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    QByteArray result(bytes, qsizetype(length));
    secret_value_unref(value);
    return result;
}

bool LibsecretStore::write(const QString &account, const QByteArray &value)
{
    const QByteArray accountBytes = account.toUtf8();
    const QByteArray label = accountBytes + " (" + m_service + ')';
    SecretValue *secret = secret_value_new(value.constData(), value.size(), "text/plain");
    GError *error = nullptr;
    // The service replaces an item with the same attributes in one step, so
    // the old value survives a refused write.
    const gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                                              label.constData(), secret, nullptr, &error,
                                                              "service", m_service.constData(),
                                                              "account", accountBytes.constData(),
                                                              nullptr);
    secret_value_unref(secret);
    if (!stored) {
        reportError("write", account, error);
        return false;
    }
    return true;
}

SecretStore::RemoveResult LibsecretStore::remove(const QString &account)
{
    const QByteArray accountBytes = account.toUtf8();
    GError *error = nullptr;
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error,
                                                        "service", m_service.constData(),
                                                        "account", accountBytes.constData(),
                                                        nullptr);
    if (removed)
        return RemoveResult::Removed;
    if (error) {
        reportError("remove", account, error);
        return RemoveResult::Failed;
    }
    return RemoveResult::NotFound;
}
