/*
 * Stores secrets through libsecret, with every operation following the same steps. The service is
 * opened with a bounded wait and the two-attribute table is built. One asynchronous libsecret call
 * is then made under a BoundedSecretCall, which waits for its result. The table, any value and the
 * service are released before the outcome becomes a status. The only state shared between calls is
 * the service name bytes, the two timeouts and the SecretCallWaiting object, which every call gets
 * through its Bounds and which endPrompts reaches. readItem alone makes a second request, through
 * lockedItemExists, when a lookup returns neither a value nor an error.
 */
#include "platform/desktop/LibsecretStore.h"

#include "platform/desktop/BoundedSecretCall.h"
#include "platform/PlatformLog.h"

namespace {

// Items are found by their two attributes alone, not by the schema's name,
// so an item keeps being found whatever tool stored it.
const SecretSchema *schema()
{
    // The schema is static, so the returned pointer stays valid for every call. The entry with a
    // nullptr name ends the attribute list.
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
    // This function frees the error, so callers must not use it afterwards.
    if (!error)
        return;
    qCWarning(lcPlatform) << operation << account << "failed:" << error->message;
    g_error_free(error);
}

// A failure to reach any Secret Service (no session bus, no service on it,
// a service that went away) is told apart from an answer that refused.
SecretStore::ReadStatus statusOf(const GError *error)
{
    // A locked collection is checked first, because it comes from an answering service and must
    // not fall into the unavailable cases below.
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        return SecretStore::ReadStatus::Locked;
    if (error->domain == G_IO_ERROR)
        return SecretStore::ReadStatus::Unavailable;
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
            return SecretStore::ReadStatus::Unavailable;
        default:
            break;
        }
    }
    // Any other error, such as a D-Bus access denial, means the service answered and said no.
    return SecretStore::ReadStatus::Refused;
}

} // namespace

// The service name is converted to UTF-8 once, so every attribute table reuses the same bytes.
LibsecretStore::LibsecretStore(const QString &service, std::chrono::milliseconds timeout,
                               std::chrono::milliseconds promptTimeout)
    : m_service(service.toUtf8())
    , m_timeout(timeout)
    , m_promptTimeout(promptTimeout)
    , m_waiting(std::make_unique<SecretCallWaiting>())
{
}

LibsecretStore::~LibsecretStore() = default;

void LibsecretStore::endPrompts()
{
    // Every call of this store waits through this same object, so ending prompts here reaches
    // whichever call is waiting on one.
    m_waiting->endPrompts();
}

GHashTable *LibsecretStore::attributesFor(const QByteArray &account) const
{
    // The variadic list ends with nullptr. The caller owns the new table, and every caller
    // releases it with g_hash_table_unref.
    return secret_attributes_build(schema(), "service", m_service.constData(), "account", account.constData(),
                                   nullptr);
}

SecretStore::ReadResult LibsecretStore::readItem(const QString &account)
{
    const BoundedSecretCall::Bounds bounds{m_timeout, m_promptTimeout, m_waiting.get()};
    const QByteArray accountBytes = account.toUtf8();
    GError *error = nullptr;
    SecretService *service = BoundedSecretCall::openService(bounds, &error);
    // A null service with no error means the open gave up waiting, as the log message below says.
    if (!service) {
        // The status is taken before reportError frees the error.
        const ReadStatus status = error ? statusOf(error) : ReadStatus::Unavailable;
        if (error)
            reportError("read", account, error);
        else
            qCWarning(lcPlatform) << "read" << account << "failed: no Secret Service answered in time";
        return {status, {}};
    }
    GHashTable *attributes = attributesFor(accountBytes);
    SecretValue *value = nullptr;
    bool timedOut = false;
    bool promptUnanswered = false;
    {
        // timedOut and promptUnanswered are read inside this block, while the call object still
        // exists.
        BoundedSecretCall call(bounds);
        secret_service_lookup(service, schema(), attributes, call.cancellable(), &BoundedSecretCall::finished, call.data());
        GAsyncResult *result = call.wait();
        timedOut = call.timedOut();
        promptUnanswered = call.promptUnanswered();
        // A null result means the wait gave up, so value stays null and the flags decide the
        // status.
        if (result)
            value = secret_service_lookup_finish(service, result, &error);
    }
    g_hash_table_unref(attributes);
    if (value) {
        g_object_unref(service);
        gsize length = 0;
        const gchar *bytes = secret_value_get(value, &length);
        // QByteArray copies the bytes before secret_value_unref releases the value that holds
        // them.
        ReadResult result{ReadStatus::Found, QByteArray(bytes, qsizetype(length))};
        secret_value_unref(value);
        return result;
    }
    ReadStatus status = ReadStatus::NotFound;
    // promptUnanswered is tested before timedOut, so when both are set the result is Locked.
    if (promptUnanswered) {
        // Given up with the prompt (which that dismisses): the keyring
        // answered, it stays locked.
        g_clear_error(&error);
        qCWarning(lcPlatform) << "read" << account << "failed: the keyring's unlock prompt was not answered";
        status = ReadStatus::Locked;
    } else if (timedOut) {
        // The service is there but gave no answer in time: to the user it is
        // a keyring that does not answer, whatever the request turns into.
        g_clear_error(&error);
        qCWarning(lcPlatform) << "read" << account << "failed: the Secret Service did not answer in time";
        status = ReadStatus::Unavailable;
    } else if (error) {
        status = statusOf(error);
        reportError("read", account, error);
    } else {
        // Nothing and no error: either there is no item, or it stayed locked
        // because the unlock request was dismissed or could not be shown.
        status = lockedItemExists(service, accountBytes) ? ReadStatus::Locked : ReadStatus::NotFound;
    }
    g_object_unref(service);
    return {status, {}};
}

bool LibsecretStore::lockedItemExists(SecretService *service, const QByteArray &account) const
{
    // This is a second bounded request with the same timeouts, so a read can take up to two waits
    // after opening the service.
    const BoundedSecretCall::Bounds bounds{m_timeout, m_promptTimeout, m_waiting.get()};
    GHashTable *attributes = attributesFor(account);
    GError *error = nullptr;
    GList *items = nullptr;
    {
        BoundedSecretCall call(bounds);
        // Without SECRET_SEARCH_UNLOCK: this look never asks the user anything.
        secret_service_search(service, schema(), attributes, SECRET_SEARCH_ALL, call.cancellable(),
                              &BoundedSecretCall::finished, call.data());
        // If no result arrives in time, items stays null, the loop below does nothing and the
        // answer is false.
        if (GAsyncResult *result = call.wait())
            items = secret_service_search_finish(service, result, &error);
    }
    g_hash_table_unref(attributes);
    // A failed search counts as not locked, so readItem then reports NotFound.
    if (error) {
        reportError("search", QString::fromUtf8(account), error);
        return false;
    }
    bool locked = false;
    // A single locked item makes the answer true; after that, the || skips asking the remaining
    // items.
    for (GList *item = items; item; item = item->next)
        locked = locked || secret_item_get_locked(SECRET_ITEM(item->data));
    // The list holds a reference to each item, and each is released here along with the list.
    g_list_free_full(items, g_object_unref);
    return locked;
}

bool LibsecretStore::write(const QString &account, const QByteArray &value)
{
    const BoundedSecretCall::Bounds bounds{m_timeout, m_promptTimeout, m_waiting.get()};
    GError *error = nullptr;
    SecretService *service = BoundedSecretCall::openService(bounds, &error);
    if (!service) {
        if (error)
            reportError("write", account, error);
        else
            qCWarning(lcPlatform) << "write" << account << "failed: no Secret Service answered in time";
        return false;
    }
    const QByteArray accountBytes = account.toUtf8();
    // For example, account "alice" in service "mail" gives the label "alice (mail)".
    const QByteArray label = accountBytes + " (" + m_service + ')';
    // The size is passed explicitly, so a value containing zero bytes is stored whole.
    SecretValue *secret = secret_value_new(value.constData(), value.size(), "text/plain");
    GHashTable *attributes = attributesFor(accountBytes);
    gboolean stored = FALSE;
    bool timedOut = false;
    bool promptUnanswered = false;
    {
        BoundedSecretCall call(bounds);
        // The service replaces an item with the same attributes in one step,
        // so the old value survives a refused write.
        secret_service_store(service, schema(), attributes, SECRET_COLLECTION_DEFAULT, label.constData(), secret,
                             call.cancellable(), &BoundedSecretCall::finished, call.data());
        GAsyncResult *result = call.wait();
        timedOut = call.timedOut();
        promptUnanswered = call.promptUnanswered();
        if (result)
            stored = secret_service_store_finish(service, result, &error);
    }
    g_hash_table_unref(attributes);
    secret_value_unref(secret);
    g_object_unref(service);
    // A write that failed on a prompt or a timeout can log both that reason and any error the
    // service returned.
    if (!stored) {
        if (promptUnanswered)
            qCWarning(lcPlatform) << "write" << account << "failed: the keyring's unlock prompt was not answered";
        else if (timedOut)
            qCWarning(lcPlatform) << "write" << account << "failed: the Secret Service did not answer in time";
        if (error)
            reportError("write", account, error);
        return false;
    }
    return true;
}

SecretStore::RemoveResult LibsecretStore::remove(const QString &account)
{
    const BoundedSecretCall::Bounds bounds{m_timeout, m_promptTimeout, m_waiting.get()};
    GError *error = nullptr;
    SecretService *service = BoundedSecretCall::openService(bounds, &error);
    if (!service) {
        if (error)
            reportError("remove", account, error);
        else
            qCWarning(lcPlatform) << "remove" << account << "failed: no Secret Service answered in time";
        return RemoveResult::Failed;
    }
    const QByteArray accountBytes = account.toUtf8();
    GHashTable *attributes = attributesFor(accountBytes);
    gboolean removed = FALSE;
    bool ended = false;
    {
        BoundedSecretCall call(bounds);
        secret_service_clear(service, schema(), attributes, call.cancellable(), &BoundedSecretCall::finished, call.data());
        GAsyncResult *result = call.wait();
        // ended holds only when a result arrived without a timeout, which separates a silent
        // service from a clear that matched nothing.
        ended = result && !call.timedOut();
        if (result)
            removed = secret_service_clear_finish(service, result, &error);
    }
    g_hash_table_unref(attributes);
    g_object_unref(service);
    if (removed)
        return RemoveResult::Removed;
    if (error) {
        reportError("remove", account, error);
        return RemoveResult::Failed;
    }
    // With no removal, no error and a finished call, the clear simply matched no item, so NotFound
    // follows.
    if (!ended) {
        qCWarning(lcPlatform) << "remove" << account << "failed: the Secret Service did not answer in time";
        return RemoveResult::Failed;
    }
    return RemoveResult::NotFound;
}
