// The audio thread: as it starts it takes the answer of the child that tries the device, then
// sleeps until a call; it opens the device at the call, runs the playback over it to the end of
// its linger, and closes it again. The thread wakes when the playback asks, or at a call, through
// the event core's wait, on the monotonic clock.
#include "console/terminal/speaker_thread.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "console/terminal/signals.h"

namespace console {

namespace {

using playback::Call;
using playback::Clock;
using playback::Step;

// How long end() waits for the thread: it only has to wake, drop what the device holds and
// close it. An open has as long from its start; one that has had longer (a hung sound server)
// is not waited for at all. Even under valgrind an open that answers takes less.
constexpr auto grace = std::chrono::seconds(1);

// The moment on the event core's clock that a span from now comes to.
long long deadline_of(Clock::duration from_now)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(from_now).count();
    return events::now_ns() + std::max<long long>(ns, 0);
}

} // namespace

AudioThread::AudioThread(SpeakerOptions options) : options_(std::move(options))
{
    // Out of descriptors: nothing could wake the thread, and the alert is the bell's.
    if (!woken_.works() || !ended_.works()) {
        device_.store(SoundDevice::fails);
        return;
    }
    probe_ = start_device_probe(*options_.system);
    in_sound_system_ = probe_.has_value();
    sound_system_since_ = Clock::now();
}

void AudioThread::run()
{
    // A fault here, a stack overflow among them, must still put the terminal back.
    signals::install_alternate_stack();
    if (device_.load() == SoundDevice::unknown) probe();
    while (device_.load() == SoundDevice::works || device_.load() == SoundDevice::faltered) {
        const auto first = wait_for_call();
        if (!first) break;
        auto pcm = open();
        if (!pcm) break; // stopped meanwhile
        if (!*pcm) {
            device_.store(SoundDevice::fails);
            break;
        }
        // Closed at the end of the stretch, whichever way it ended: a device that failed is
        // opened afresh by the next alert.
        if (!play(**pcm, *first)) falter();
    }
    // Nothing of the sound system is left to the end of the process (nor to a memory checker).
    if (loaded_) options_.system->release();
    say_ended();
}

bool AudioThread::takes_alert()
{
    std::lock_guard lock(mutex_);
    auto faltered = SoundDevice::faltered;
    device_.compare_exchange_strong(faltered, SoundDevice::works);
    return device_.load() == SoundDevice::works;
}

bool AudioThread::post(int hertz)
{
    {
        // Stamped under the lock, so no call can bear a time the thread has already written
        // past.
        std::lock_guard lock(mutex_);
        if (device_.load() != SoundDevice::works) return false;
        calls_.push_back({options_.now(), hertz});
    }
    woken_.wake();
    return true;
}

bool AudioThread::end()
{
    Clock::time_point give_up;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        give_up = (in_sound_system_ ? sound_system_since_ : Clock::now()) + grace;
    }
    woken_.wake();
    if (!wait_for_end(give_up)) {
        // Held by the child that tries the device: the child is ended, and the thread with it.
        // Held in this process: the thread is left.
        {
            // Under the lock: the thread reaps the child only once it has let go of it here.
            std::lock_guard lock(mutex_);
            if (!probe_) return false;
            kill_device_probe(*probe_);
        }
        if (!wait_for_end(Clock::now() + grace)) return false;
    }
    std::lock_guard lock(mutex_);
    // Ready for a thread started afresh.
    stopping_ = false;
    thread_ended_ = false;
    calls_.clear();
    return true;
}

// Whether there is a device at all, known before the first alert so that the bell can ring
// with it when there is none. Tried in a child, so that the sound system is loaded here only by
// the first tone; a child that is killed (the speaker stopped while a sound server did not
// answer) leaves the sound system untried from then on, and so does a child that could not be
// started (no process to be had): the bell rings.
void AudioThread::probe()
{
    if (!probe_) {
        device_.store(SoundDevice::fails);
        return;
    }
    const auto opened = device_probe_answer(*probe_);
    DeviceProbe answered;
    {
        std::lock_guard lock(mutex_);
        in_sound_system_ = false;
        answered = *std::exchange(probe_, std::nullopt);
    }
    reap_device_probe(answered);
    device_.store(opened.value_or(false) ? SoundDevice::works : SoundDevice::fails);
}

// The sound system loaded and the device opened: a PCM, none when it failed, nothing when the
// speaker was stopped before or during the open. A sound server that never answers holds the thread
// in here, where end() does not wait for it.
AudioThread::Opened AudioThread::open()
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return std::nullopt;
        in_sound_system_ = true;
        sound_system_since_ = Clock::now();
    }
    if (!loaded_) loaded_ = options_.system->load();
    auto pcm = loaded_ ? options_.system->open() : nullptr;
    std::lock_guard lock(mutex_);
    in_sound_system_ = false;
    if (stopping_) return std::nullopt;
    return pcm;
}

// Whether the thread has said it ended by then.
bool AudioThread::wait_for_end(Clock::time_point give_up)
{
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (thread_ended_) return true;
        }
        if (!ended_.wait(deadline_of(give_up - Clock::now()))) {
            std::lock_guard lock(mutex_);
            return thread_ended_;
        }
    }
}

// Sleeps, costing nothing, until a call comes; nothing when told to end.
std::optional<Clock::time_point> AudioThread::wait_for_call()
{
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return std::nullopt;
            if (!calls_.empty()) return calls_.front().at;
        }
        woken_.wait(-1);
    }
}

// One stretch on the open PCM, to the end of its linger; false when the PCM failed.
bool AudioThread::play(playback::Pcm& pcm, Clock::time_point first)
{
    playback::Playback playback(options_.now(), first);
    std::vector<Call> calls;
    Clock::time_point now;
    while (take_calls(calls, now)) {
        const auto step = playback.step(pcm, calls, now, options_.tap);
        if (step.then == Step::Then::failed) return false;
        if (step.then == Step::Then::finished) return true;
        sleep_until(step.wake);
    }
    return true;
}

// The calls made since the last look, and the time of the look; false when told to end.
bool AudioThread::take_calls(std::vector<Call>& calls, Clock::time_point& now)
{
    calls.clear();
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    calls.swap(calls_);
    now = options_.now();
    return true;
}

// Until the playback's time, or a call or the end before it.
void AudioThread::sleep_until(Clock::time_point wake)
{
    const long long deadline = deadline_of(wake - options_.now());
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || !calls_.empty()) return;
        }
        if (!woken_.wait(deadline)) return;
    }
}

// The device failed under this alert: the rest of it is the bell's, and the calls it made since
// are dropped.
void AudioThread::falter()
{
    std::lock_guard lock(mutex_);
    device_.store(SoundDevice::faltered);
    calls_.clear();
}

void AudioThread::never_run()
{
    std::lock_guard lock(mutex_);
    if (probe_) discard_device_probe(*std::exchange(probe_, std::nullopt));
    in_sound_system_ = false;
    device_.store(SoundDevice::fails);
}

void AudioThread::say_ended()
{
    {
        std::lock_guard lock(mutex_);
        thread_ended_ = true;
    }
    ended_.wake();
}

} // namespace console
