#pragma once

// GLib's headers use "signals" as a field name, which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <chrono>
#include <mutex>

// What the calls of one store share with the one waiting now on its thread,
// for a quit that must tell it to stop waiting for a person.
struct SecretCallWaiting
{
    // From any thread: a prompt shown from now on gets no time, and the
    // call waiting on one now stops waiting.
    void endPrompts();

    std::mutex lock;
    bool promptsEnded = false;
    GMainContext *context = nullptr; // of the call now waiting, if any
};

// Runs one asynchronous libsecret call on a main context of the calling
// thread's own and waits for its end, but no longer than its bound: then the
// call is cancelled. A keyring whose activation never completes would
// otherwise hold the thread for as long as the bus lasts. The bound is the
// machine's while the service works, and the person's while a prompt of the
// service is on screen (the service proxy of openService() says when).
class BoundedSecretCall
{
public:
    struct Bounds
    {
        std::chrono::milliseconds timeout;
        std::chrono::milliseconds promptTimeout;
        SecretCallWaiting *waiting;
    };

    explicit BoundedSecretCall(const Bounds &bounds);
    ~BoundedSecretCall();

    BoundedSecretCall(const BoundedSecretCall &) = delete;
    BoundedSecretCall &operator=(const BoundedSecretCall &) = delete;

    // The session's Secret Service, or nothing (with `error` set when the
    // service said why). A proxy of its own for each call: its signals (a
    // prompt's answer among them) reach the call's own main context.
    static SecretService *openService(const Bounds &bounds, GError **error);

    // What the asynchronous call is handed: its cancellable, and the
    // callback with its data.
    GCancellable *cancellable() const { return m_state->cancellable; }
    gpointer data() const { return m_state; }
    static void finished(GObject *, GAsyncResult *result, gpointer data);

    // The call's result, to be handed to its _finish function; nullptr when
    // it did not end even after being cancelled.
    GAsyncResult *wait();

    bool timedOut() const { return m_timedOut; }
    // Whether the time ran out on a prompt nobody answered.
    bool promptUnanswered() const { return m_timedOutOnPrompt; }

    // The service has put a prompt on screen for the call waiting on this
    // thread: the person gets their time, from now.
    static void promptShown();
    // The prompt was answered (or dismissed): the service has the rest of
    // the request to do, in the machine's time.
    static void promptAnswered();
    // Runs on the waiting call's thread, woken by SecretCallWaiting::endPrompts().
    static gboolean stopWaitingForPrompt(gpointer);

private:
    struct State
    {
        GMainContext *context;
        GCancellable *cancellable;
        GAsyncResult *result;
    };

    static constexpr std::chrono::milliseconds kWindUp{1000};
    void allow(std::chrono::milliseconds limit);
    void iterateUntilOver();
    static gboolean timeUp(gpointer data);
    bool promptsEnded() const;
    void setWaiting(GMainContext *context);

    static thread_local BoundedSecretCall *s_current;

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
