#pragma once

#include <chrono>
#include <functional>

struct pa_context;
struct pa_threaded_mainloop;

// Waits on libpulse's threaded loop, whose lock the caller holds and which
// runs `context`, until `done` holds or `limit` has passed, whichever comes first. The loop's own
// callbacks wake the waiter as usual (pa_threaded_mainloop_signal); `done` is
// checked with the lock held. A server that accepts a connection and then
// says nothing would otherwise keep the waiter for as long as libpulse's own
// reply time-out, and again at every try. Returns whether `done` held.
bool waitOnPulseLoop(pa_threaded_mainloop *loop, pa_context *context, std::chrono::milliseconds limit,
                     const std::function<bool()> &done);
