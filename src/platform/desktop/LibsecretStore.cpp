#include "platform/desktop/LibsecretStore.h"

// GLib's headers use "signals" as a field name, which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "platform/PlatformLog.h"

#include <chrono>
#include <memory>
#include <mutex>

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

} // namespace

// The call of a store now waiting on its thread, for a quit that must tell
// it to stop waiting for a person.
struct LibsecretStore::Waiting
{
    std::mutex lock;
    bool promptsEnded = false;
    GMainContext *context = nullptr; // of the call now waiting, if any
};

namespace {

// A source that only waits for its ready time: a deadline that can be moved.
gboolean dispatchDeadline(GSource *, GSourceFunc callback, gpointer data)
{
    return callback(data);
}
GSourceFuncs deadlineFuncs = {nullptr, nullptr, &dispatchDeadline, nullptr, nullptr, nullptr};

// Runs one asynchronous libsecret call on a main context of the calling
// thread's own and waits for its end, but no longer than its bound: then the
// call is cancelled. A keyring whose activation never completes would
// otherwise hold the thread for as long as the bus lasts. The bound is the
// machine's while the service works, and the person's while a prompt of the
// service is on screen (the proxy of promptWatchingService() says when).
class BoundedCall
{
public:
    struct Bounds
    {
        std::chrono::milliseconds timeout;
        std::chrono::milliseconds promptTimeout;
        LibsecretStore::Waiting *waiting;
    };

    explicit BoundedCall(const Bounds &bounds)
        : m_state(new State{g_main_context_new(), g_cancellable_new(), nullptr})
        , m_bounds(bounds)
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
        s_current = this;
        setWaiting(m_state->context);
        m_deadline = g_source_new(&deadlineFuncs, sizeof(GSource));
        g_source_set_callback(m_deadline, &BoundedCall::timeUp, this, nullptr);
        g_source_attach(m_deadline, m_state->context);
        allow(m_bounds.timeout);
        iterateUntilOver();
        if (!m_state->result) {
            // Cancelled: a call normally ends at once with G_IO_ERROR_CANCELLED.
            m_cancelOnTimeout = false;
            allow(kWindUp);
            iterateUntilOver();
            m_abandoned = !m_state->result;
        }
        g_source_destroy(m_deadline);
        g_source_unref(m_deadline);
        m_deadline = nullptr;
        setWaiting(nullptr);
        s_current = nullptr;
        return m_state->result;
    }

    bool timedOut() const { return m_timedOut; }
    // Whether the time ran out on a prompt nobody answered.
    bool promptUnanswered() const { return m_timedOutOnPrompt; }

    // The service has put a prompt on screen for the call waiting on this
    // thread: the person gets their time, from now.
    static void promptShown()
    {
        BoundedCall *call = s_current;
        if (!call)
            return;
        call->m_prompting = true;
        qCInfo(lcPlatform) << "the keyring asks the user to unlock it; waiting for the answer";
        call->allow(call->promptsEnded() ? std::chrono::milliseconds(0) : call->m_bounds.promptTimeout);
    }

    // The prompt was answered (or dismissed): the service has the rest of
    // the request to do, in the machine's time.
    static void promptAnswered()
    {
        BoundedCall *call = s_current;
        if (!call || !call->m_prompting || call->m_timedOut)
            return;
        call->m_prompting = false;
        call->allow(call->m_bounds.timeout);
    }

    // Runs on the waiting call's thread, woken by LibsecretStore::endPrompts().
    static gboolean stopWaitingForPrompt(gpointer)
    {
        BoundedCall *call = s_current;
        if (call && call->m_prompting)
            call->allow(std::chrono::milliseconds(0));
        return G_SOURCE_REMOVE;
    }

private:
    struct State
    {
        GMainContext *context;
        GCancellable *cancellable;
        GAsyncResult *result;
    };

    static constexpr std::chrono::milliseconds kWindUp{1000};
    void allow(std::chrono::milliseconds limit)
    {
        m_over = false;
        g_source_set_ready_time(m_deadline, g_get_monotonic_time() + gint64(limit.count()) * 1000);
    }

    void iterateUntilOver()
    {
        while (!m_state->result && !m_over)
            g_main_context_iteration(m_state->context, TRUE);
    }

    static gboolean timeUp(gpointer data)
    {
        auto *call = static_cast<BoundedCall *>(data);
        call->m_over = true;
        g_source_set_ready_time(call->m_deadline, -1);
        if (call->m_cancelOnTimeout && !call->m_timedOut) {
            call->m_timedOut = true;
            call->m_timedOutOnPrompt = call->m_prompting;
            g_cancellable_cancel(call->m_state->cancellable);
        }
        return G_SOURCE_CONTINUE;
    }

    bool promptsEnded() const
    {
        if (!m_bounds.waiting)
            return false;
        std::lock_guard<std::mutex> locked(m_bounds.waiting->lock);
        return m_bounds.waiting->promptsEnded;
    }

    void setWaiting(GMainContext *context)
    {
        if (!m_bounds.waiting)
            return;
        std::lock_guard<std::mutex> locked(m_bounds.waiting->lock);
        m_bounds.waiting->context = context;
    }

    static thread_local BoundedCall *s_current;

    State *m_state;
    Bounds m_bounds;
    GSource *m_deadline = nullptr;
    bool m_over = false;
    bool m_cancelOnTimeout = true;
    bool m_timedOut = false;
    bool m_prompting = false;
    bool m_timedOutOnPrompt = false;
    bool m_abandoned = false;
};

thread_local BoundedCall *BoundedCall::s_current = nullptr;

// The service asks its class to run each prompt it was handed; this class
// tells the call waiting on the thread when a prompt starts and when it is
// answered, then lets the Secret Service's own class run it.
SecretServiceClass *s_parentClass = nullptr;

struct PromptAnswer
{
    GAsyncReadyCallback callback;
    gpointer data;
};

void promptDone(GObject *source, GAsyncResult *result, gpointer data)
{
    const std::unique_ptr<PromptAnswer> answer(static_cast<PromptAnswer *>(data));
    BoundedCall::promptAnswered();
    if (answer->callback)
        answer->callback(source, result, answer->data);
}

void runPrompt(SecretService *self, SecretPrompt *prompt, const GVariantType *returnType, GCancellable *cancellable,
               GAsyncReadyCallback callback, gpointer data)
{
    BoundedCall::promptShown();
    s_parentClass->prompt_async(self, prompt, returnType, cancellable, &promptDone, new PromptAnswer{callback, data});
}

GType promptWatchingServiceType()
{
    static const GType type = g_type_register_static_simple(
        SECRET_TYPE_SERVICE, "TarnelPromptWatchingService", sizeof(SecretServiceClass),
        [](gpointer klass, gpointer) {
            s_parentClass = static_cast<SecretServiceClass *>(g_type_class_peek_parent(klass));
            static_cast<SecretServiceClass *>(klass)->prompt_async = &runPrompt;
        },
        sizeof(SecretService), nullptr, GTypeFlags(0));
    return type;
}

// The session's Secret Service, or nothing (with `error` set when the
// service said why). A proxy of its own for each call: its signals (a
// prompt's answer among them) reach the call's own main context.
SecretService *serviceWithin(const BoundedCall::Bounds &bounds, GError **error)
{
    BoundedCall call(bounds);
    secret_service_open(promptWatchingServiceType(), nullptr, SECRET_SERVICE_OPEN_SESSION, call.cancellable(),
                        &BoundedCall::finished, call.data());
    GAsyncResult *result = call.wait();
    return result ? secret_service_open_finish(result, error) : nullptr;
}

} // namespace

LibsecretStore::LibsecretStore(const QString &service, std::chrono::milliseconds timeout,
                               std::chrono::milliseconds promptTimeout)
    : m_service(service.toUtf8())
    , m_timeout(timeout)
    , m_promptTimeout(promptTimeout)
    , m_waiting(std::make_unique<Waiting>())
{
}

LibsecretStore::~LibsecretStore() = default;

void LibsecretStore::endPrompts()
{
    std::lock_guard<std::mutex> locked(m_waiting->lock);
    m_waiting->promptsEnded = true;
    if (!m_waiting->context)
        return;
    // The waiting call's state belongs to its thread: it is told there.
    GSource *wake = g_idle_source_new();
    g_source_set_callback(wake, &BoundedCall::stopWaitingForPrompt, nullptr, nullptr);
    g_source_attach(wake, m_waiting->context);
    g_source_unref(wake);
}

GHashTable *LibsecretStore::attributesFor(const QByteArray &account) const
{
    return secret_attributes_build(schema(), "service", m_service.constData(), "account", account.constData(),
                                   nullptr);
}

SecretStore::ReadResult LibsecretStore::readItem(const QString &account)
{
    const BoundedCall::Bounds bounds{m_timeout, m_promptTimeout, m_waiting.get()};
    const QByteArray accountBytes = account.toUtf8();
    GError *error = nullptr;
    SecretService *service = serviceWithin(bounds, &error);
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
    bool promptUnanswered = false;
    {
        BoundedCall call(bounds);
        secret_service_lookup(service, schema(), attributes, call.cancellable(), &BoundedCall::finished, call.data());
        GAsyncResult *result = call.wait();
        timedOut = call.timedOut();
        promptUnanswered = call.promptUnanswered();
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
    const BoundedCall::Bounds bounds{m_timeout, m_promptTimeout, m_waiting.get()};
    GHashTable *attributes = attributesFor(account);
    GError *error = nullptr;
    GList *items = nullptr;
    {
        BoundedCall call(bounds);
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
    const BoundedCall::Bounds bounds{m_timeout, m_promptTimeout, m_waiting.get()};
    GError *error = nullptr;
    SecretService *service = serviceWithin(bounds, &error);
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
    bool promptUnanswered = false;
    {
        BoundedCall call(bounds);
        // The service replaces an item with the same attributes in one step,
        // so the old value survives a refused write.
        secret_service_store(service, schema(), attributes, SECRET_COLLECTION_DEFAULT, label.constData(), secret,
                             call.cancellable(), &BoundedCall::finished, call.data());
        GAsyncResult *result = call.wait();
        timedOut = call.timedOut();
        promptUnanswered = call.promptUnanswered();
        if (result)
            stored = secret_service_store_finish(service, result, &error);
    }
    g_hash_table_unref(attributes);
    secret_value_unref(secret);
    g_object_unref(service);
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
    const BoundedCall::Bounds bounds{m_timeout, m_promptTimeout, m_waiting.get()};
    GError *error = nullptr;
    SecretService *service = serviceWithin(bounds, &error);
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
        BoundedCall call(bounds);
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
