#include "platform/desktop/LibsecretStore.h"

// GLib's headers use "signals" as a field name, which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "platform/PlatformLog.h"

#include <chrono>

namespace {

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
    qCWarning(lcPlatform) << operation << account << "failed:" << error->message;
    g_error_free(error);
}

// A failure to reach any Secret Service (no session bus, no service on it,
// a service that went away) is told apart from an answer that refused.
SecretStore::ReadStatus statusOf(const GError *error)
{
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
    return SecretStore::ReadStatus::Refused;
}

// Runs one asynchronous libsecret call on a main context of the calling
// thread's own and waits for its end, but no longer than the time-out: then
// the call is cancelled. A keyring whose activation never completes, or an
// unlock prompt nobody answers, would otherwise hold the thread for as long
// as the bus or the prompt lasts.
class BoundedCall
{
public:
    explicit BoundedCall(std::chrono::milliseconds timeout)
        : m_state(new State{g_main_context_new(), g_cancellable_new(), nullptr, false})
        , m_timeout(timeout)
    {
        g_main_context_push_thread_default(m_state->context);
    }

    ~BoundedCall()
    {
        g_main_context_pop_thread_default(m_state->context);
        if (m_abandoned)
            return; // the call may still write into the state: it is left behind
        if (m_state->result)
            g_object_unref(m_state->result);
        g_object_unref(m_state->cancellable);
        g_main_context_unref(m_state->context);
        delete m_state;
    }

    BoundedCall(const BoundedCall &) = delete;
    BoundedCall &operator=(const BoundedCall &) = delete;

    GCancellable *cancellable() const { return m_state->cancellable; }
    gpointer data() const { return m_state; }
    static void finished(GObject *, GAsyncResult *result, gpointer data)
    {
        static_cast<State *>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
    }

    // The call's result, to be handed to its _finish function; nullptr when
    // it did not end even after being cancelled.
    GAsyncResult *wait()
    {
        waitAtMost(m_timeout, true);
        if (!m_state->result) {
            // Cancelled: a call normally ends at once with G_IO_ERROR_CANCELLED.
            waitAtMost(kWindUp, false);
            m_abandoned = !m_state->result;
        }
        return m_state->result;
    }

    bool timedOut() const { return m_state->timedOut; }

private:
    struct State
    {
        GMainContext *context;
        GCancellable *cancellable;
        GAsyncResult *result;
        bool timedOut;
    };
    struct Wait
    {
        State *state;
        bool cancelOnTimeout;
        bool over;
    };

    static constexpr std::chrono::milliseconds kWindUp{1000};

    void waitAtMost(std::chrono::milliseconds limit, bool cancelOnTimeout)
    {
        Wait wait{m_state, cancelOnTimeout, false};
        GSource *timer = g_timeout_source_new(guint(limit.count()));
        g_source_set_callback(timer, &BoundedCall::timeUp, &wait, nullptr);
        g_source_attach(timer, m_state->context);
        while (!m_state->result && !wait.over)
            g_main_context_iteration(m_state->context, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
    }

    static gboolean timeUp(gpointer data)
    {
        auto *wait = static_cast<Wait *>(data);
        wait->over = true;
        if (wait->cancelOnTimeout) {
            wait->state->timedOut = true;
            g_cancellable_cancel(wait->state->cancellable);
        }
        return G_SOURCE_REMOVE;
    }

    State *m_state;
    std::chrono::milliseconds m_timeout;
    bool m_abandoned = false;
};

// The session's Secret Service, or nothing (with `error` set when the
// service said why).
SecretService *serviceWithin(std::chrono::milliseconds timeout, GError **error)
{
    BoundedCall call(timeout);
    secret_service_get(SECRET_SERVICE_OPEN_SESSION, call.cancellable(), &BoundedCall::finished, call.data());
    GAsyncResult *result = call.wait();
    return result ? secret_service_get_finish(result, error) : nullptr;
}

} // namespace

LibsecretStore::LibsecretStore(const QString &service, std::chrono::milliseconds timeout)
    : m_service(service.toUtf8())
    , m_timeout(timeout)
{
}

GHashTable *LibsecretStore::attributesFor(const QByteArray &account) const
{
    return secret_attributes_build(schema(), "service", m_service.constData(), "account", account.constData(),
                                   nullptr);
}

SecretStore::ReadResult LibsecretStore::readItem(const QString &account)
{
    const QByteArray accountBytes = account.toUtf8();
    GError *error = nullptr;
    SecretService *service = serviceWithin(m_timeout, &error);
    if (!service) {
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
    {
        BoundedCall call(m_timeout);
        secret_service_lookup(service, schema(), attributes, call.cancellable(), &BoundedCall::finished, call.data());
        GAsyncResult *result = call.wait();
        timedOut = call.timedOut();
        if (result)
            value = secret_service_lookup_finish(service, result, &error);
    }
    g_hash_table_unref(attributes);
    if (value) {
        g_object_unref(service);
        gsize length = 0;
        const gchar *bytes = secret_value_get(value, &length);
        ReadResult result{ReadStatus::Found, QByteArray(bytes, qsizetype(length))};
        secret_value_unref(value);
        return result;
    }
    ReadStatus status = ReadStatus::NotFound;
    if (timedOut) {
        // The service is there but gave no answer in time (most often it
        // waits on an unlock prompt nobody answers): to the user it is a
        // keyring that does not answer, whatever the prompt turns into.
        if (error)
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
    GHashTable *attributes = attributesFor(account);
    GError *error = nullptr;
    GList *items = nullptr;
    {
        BoundedCall call(m_timeout);
        // Without SECRET_SEARCH_UNLOCK: this look never asks the user anything.
        secret_service_search(service, schema(), attributes, SECRET_SEARCH_ALL, call.cancellable(),
                              &BoundedCall::finished, call.data());
        if (GAsyncResult *result = call.wait())
            items = secret_service_search_finish(service, result, &error);
    }
    g_hash_table_unref(attributes);
    if (error) {
        reportError("search", QString::fromUtf8(account), error);
        return false;
    }
    bool locked = false;
    for (GList *item = items; item; item = item->next)
        locked = locked || secret_item_get_locked(SECRET_ITEM(item->data));
    g_list_free_full(items, g_object_unref);
    return locked;
}

bool LibsecretStore::write(const QString &account, const QByteArray &value)
{
    GError *error = nullptr;
    SecretService *service = serviceWithin(m_timeout, &error);
    if (!service) {
        if (error)
            reportError("write", account, error);
        else
            qCWarning(lcPlatform) << "write" << account << "failed: no Secret Service answered in time";
        return false;
    }
    const QByteArray accountBytes = account.toUtf8();
    const QByteArray label = accountBytes + " (" + m_service + ')';
    SecretValue *secret = secret_value_new(value.constData(), value.size(), "text/plain");
    GHashTable *attributes = attributesFor(accountBytes);
    gboolean stored = FALSE;
    bool timedOut = false;
    {
        BoundedCall call(m_timeout);
        // The service replaces an item with the same attributes in one step,
        // so the old value survives a refused write.
        secret_service_store(service, schema(), attributes, SECRET_COLLECTION_DEFAULT, label.constData(), secret,
                             call.cancellable(), &BoundedCall::finished, call.data());
        GAsyncResult *result = call.wait();
        timedOut = call.timedOut();
        if (result)
            stored = secret_service_store_finish(service, result, &error);
    }
    g_hash_table_unref(attributes);
    secret_value_unref(secret);
    g_object_unref(service);
    if (!stored) {
        if (timedOut)
            qCWarning(lcPlatform) << "write" << account << "failed: the Secret Service did not answer in time";
        if (error)
            reportError("write", account, error);
        return false;
    }
    return true;
}

SecretStore::RemoveResult LibsecretStore::remove(const QString &account)
{
    GError *error = nullptr;
    SecretService *service = serviceWithin(m_timeout, &error);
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
        BoundedCall call(m_timeout);
        secret_service_clear(service, schema(), attributes, call.cancellable(), &BoundedCall::finished, call.data());
        GAsyncResult *result = call.wait();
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
    if (!ended) {
        qCWarning(lcPlatform) << "remove" << account << "failed: the Secret Service did not answer in time";
        return RemoveResult::Failed;
    }
    return RemoveResult::NotFound;
}
