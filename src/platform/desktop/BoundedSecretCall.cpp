/*
 * Runs one libsecret asynchronous call on a private main context, iterating that context until a
 * result arrives or a movable deadline source fires. When the deadline fires the call is
 * cancelled, given a short wind-up, and otherwise abandoned. A registered SecretService subclass
 * intercepts prompt_async, so the call waiting on this thread (found through s_current) switches
 * its deadline to the prompt timeout and back. SecretCallWaiting lets another thread end prompts
 * by posting an idle source onto the waiting call's context.
 */
#include "platform/desktop/BoundedSecretCall.h"

#include "platform/PlatformLog.h"

#include <memory>

// The flag is set under the lock so that a later promptShown() gives no time. A waiting call is
// reached only through its own context, since s_current and m_deadline belong to its thread.
void SecretCallWaiting::endPrompts()
{
    std::lock_guard<std::mutex> locked(lock);
    promptsEnded = true;
    if (!context)
        return;
    // The waiting call's state belongs to its thread: it is told there.
    GSource *wake = g_idle_source_new();
    g_source_set_callback(wake, &BoundedSecretCall::stopWaitingForPrompt, nullptr, nullptr);
    g_source_attach(wake, context);
    // Attaching took the context's own reference, so this one is dropped.
    g_source_unref(wake);
}

namespace {

// A source that only waits for its ready time: a deadline that can be moved.
gboolean dispatchDeadline(GSource *, GSourceFunc callback, gpointer data)
{
    return callback(data);
}
// Only dispatch is given, so the source becomes ready solely through its ready time, which allow()
// sets and timeUp() clears to -1.
GSourceFuncs deadlineFuncs = {nullptr, nullptr, &dispatchDeadline, nullptr, nullptr, nullptr};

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
    // Frees the PromptAnswer made in runPrompt() when the parent's prompt finishes.
    const std::unique_ptr<PromptAnswer> answer(static_cast<PromptAnswer *>(data));
    BoundedSecretCall::promptAnswered();
    if (answer->callback)
        answer->callback(source, result, answer->data);
}

void runPrompt(SecretService *self, SecretPrompt *prompt, const GVariantType *returnType, GCancellable *cancellable,
               GAsyncReadyCallback callback, gpointer data)
{
    BoundedSecretCall::promptShown();
    // The caller's callback and data travel in a PromptAnswer, so the answer is reported before
    // the result is passed on.
    s_parentClass->prompt_async(self, prompt, returnType, cancellable, &promptDone, new PromptAnswer{callback, data});
}

GType promptWatchingServiceType()
{
    static const GType type = g_type_register_static_simple(
        SECRET_TYPE_SERVICE, "TarnelPromptWatchingService", sizeof(SecretServiceClass),
        [](gpointer klass, gpointer) {
            // Set at class init, before any instance can reach runPrompt().
            s_parentClass = static_cast<SecretServiceClass *>(g_type_class_peek_parent(klass));
            static_cast<SecretServiceClass *>(klass)->prompt_async = &runPrompt;
        },
        sizeof(SecretService), nullptr, GTypeFlags(0));
    return type;
}

} // namespace

thread_local BoundedSecretCall *BoundedSecretCall::s_current = nullptr;

// The state lives apart from this object so that an abandoned call's late finished() still has
// somewhere to write.
BoundedSecretCall::BoundedSecretCall(const Bounds &bounds)
    : m_state(new State{g_main_context_new(), g_cancellable_new(), nullptr})
    , m_bounds(bounds)
{
    // The context becomes the thread default, so instances on one thread must nest; the destructor
    // pops it.
    g_main_context_push_thread_default(m_state->context);
}

BoundedSecretCall::~BoundedSecretCall()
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

SecretService *BoundedSecretCall::openService(const Bounds &bounds, GError **error)
{
    BoundedSecretCall call(bounds);
    secret_service_open(promptWatchingServiceType(), nullptr, SECRET_SERVICE_OPEN_SESSION, call.cancellable(),
                        &BoundedSecretCall::finished, call.data());
    GAsyncResult *result = call.wait();
    // With no result, nothing is returned and `error` is left as it was.
    return result ? secret_service_open_finish(result, error) : nullptr;
}

void BoundedSecretCall::finished(GObject *, GAsyncResult *result, gpointer data)
{
    static_cast<State *>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
}

GAsyncResult *BoundedSecretCall::wait()
{
    s_current = this;
    // Publishing the context lets endPrompts() on another thread reach this call.
    setWaiting(m_state->context);
    m_deadline = g_source_new(&deadlineFuncs, sizeof(GSource));
    g_source_set_callback(m_deadline, &BoundedSecretCall::timeUp, this, nullptr);
    g_source_attach(m_deadline, m_state->context);
    allow(m_bounds.timeout);
    iterateUntilOver();
    if (!m_state->result) {
        // Cancelled: a call normally ends at once with G_IO_ERROR_CANCELLED.
        m_cancelOnTimeout = false;
        allow(kWindUp);
        iterateUntilOver();
        // Even after the wind-up there is no result, so the destructor leaves the state behind.
        m_abandoned = !m_state->result;
    }
    g_source_destroy(m_deadline);
    g_source_unref(m_deadline);
    m_deadline = nullptr;
    setWaiting(nullptr);
    s_current = nullptr;
    return m_state->result;
}

void BoundedSecretCall::promptShown()
{
    BoundedSecretCall *call = s_current;
    if (!call)
        return;
    call->m_prompting = true;
    qCInfo(lcPlatform) << "the keyring asks the user to unlock it; waiting for the answer";
    // If prompts have already ended, the deadline is set to now and timeUp() cancels at once.
    call->allow(call->promptsEnded() ? std::chrono::milliseconds(0) : call->m_bounds.promptTimeout);
}

void BoundedSecretCall::promptAnswered()
{
    BoundedSecretCall *call = s_current;
    // After a timeout the wind-up's deadline is kept as it is.
    if (!call || !call->m_prompting || call->m_timedOut)
        return;
    call->m_prompting = false;
    call->allow(call->m_bounds.timeout);
}

gboolean BoundedSecretCall::stopWaitingForPrompt(gpointer)
{
    BoundedSecretCall *call = s_current;
    // Only a wait on a prompt is cut short; work in the machine's time keeps its bound.
    if (call && call->m_prompting)
        call->allow(std::chrono::milliseconds(0));
    return G_SOURCE_REMOVE;
}

void BoundedSecretCall::allow(std::chrono::milliseconds limit)
{
    m_over = false;
    // GLib's monotonic clock counts microseconds: a limit of 5000 ms sets the ready time 5,000,000
    // µs from now.
    g_source_set_ready_time(m_deadline, g_get_monotonic_time() + gint64(limit.count()) * 1000);
}

void BoundedSecretCall::iterateUntilOver()
{
    // Blocks in the private context until finished() stores a result or timeUp() sets m_over.
    while (!m_state->result && !m_over)
        g_main_context_iteration(m_state->context, TRUE);
}

gboolean BoundedSecretCall::timeUp(gpointer data)
{
    auto *call = static_cast<BoundedSecretCall *>(data);
    call->m_over = true;
    // A ready time of -1 keeps the source from firing again until allow() sets a new one, and
    // G_SOURCE_CONTINUE keeps it attached for that.
    g_source_set_ready_time(call->m_deadline, -1);
    if (call->m_cancelOnTimeout && !call->m_timedOut) {
        call->m_timedOut = true;
        // Records whether the time that ran out was the person's.
        call->m_timedOutOnPrompt = call->m_prompting;
        g_cancellable_cancel(call->m_state->cancellable);
    }
    return G_SOURCE_CONTINUE;
}

bool BoundedSecretCall::promptsEnded() const
{
    if (!m_bounds.waiting)
        return false;
    std::lock_guard<std::mutex> locked(m_bounds.waiting->lock);
    return m_bounds.waiting->promptsEnded;
}

void BoundedSecretCall::setWaiting(GMainContext *context)
{
    if (!m_bounds.waiting)
        return;
    std::lock_guard<std::mutex> locked(m_bounds.waiting->lock);
    m_bounds.waiting->context = context;
}
