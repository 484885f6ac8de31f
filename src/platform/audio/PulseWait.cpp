#include "platform/audio/PulseWait.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

namespace {

struct Deadline
{
    pa_threaded_mainloop *loop;
    bool passed = false; // guarded by the loop's lock
};

// On the loop's thread, with its lock held.
void onDeadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *deadline = static_cast<Deadline *>(userdata);
    deadline->passed = true;
    pa_threaded_mainloop_signal(deadline->loop, 0);
}

} // namespace

bool waitOnPulseLoop(pa_threaded_mainloop *loop, pa_context *context, std::chrono::milliseconds limit,
                     const std::function<bool()> &done)
{
    if (done())
        return true;
    if (limit.count() <= 0)
        return false;
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(loop);
    Deadline deadline{loop};
    // On the monotonic clock: a change of the wall clock moves no deadline.
    pa_time_event *event = pa_context_rttime_new(context, pa_rtclock_now() + pa_usec_t(limit.count()) * PA_USEC_PER_MSEC,
                                                 &onDeadline, &deadline);
    // Without a timer there is no bound: give up rather than wait unbounded.
    if (!event)
        return false;
    while (!done() && !deadline.passed)
        pa_threaded_mainloop_wait(loop);
    api->time_free(event);
    return done();
}
