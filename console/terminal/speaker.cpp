// Tones through ALSA from an audio thread, and the choice between that and the bell.
//
// Each call is stamped on the monotonic clock as it is made and handed to the audio thread, which
// runs the playback schedule over the PCM: the thread wakes when the schedule asks, or at a call.
#include "console/terminal/speaker.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "console/terminal/alsa.h"
#include "console/terminal/schedule.h"
#include "console/terminal/signals.h"

namespace console {

namespace {

using Clock = SpeakerClock;
using playback::Call;
using playback::PlaybackSchedule;
using playback::Step;

bool remote_session()
{
    return std::getenv("SSH_CONNECTION") != nullptr || std::getenv("SSH_TTY") != nullptr;
}

// What the program's thread and the audio thread share. The thread holds it as long as it runs,
// so that a thread held inside the sound system can be left behind and outlive the speaker.
struct Shared {
    explicit Shared(AlsaOptions o) : options(std::move(o)) {}

    const AlsaOptions options;
    std::mutex mutex;
    std::condition_variable woken; // the audio thread's: a call, or the stop
    std::condition_variable ended; // the program's: the thread has ended
    std::vector<Call> calls;
    bool stopping = false;
    bool in_sound_system = false; // loading alsa-lib or opening the device: may never return
    Clock::time_point sound_system_since; // when it went in
    bool thread_ended = false;
    std::atomic<AlsaSpeaker::SoundDevice> device{AlsaSpeaker::SoundDevice::unknown};
};

// How long stop() waits for the thread to end: it only has to wake, drop what the device holds
// and close it. An open has as long from its start; one that has had longer (a hung sound
// server) is not waited for at all. Even under valgrind an open that answers takes less.
constexpr auto grace = std::chrono::seconds(1);

// The audio thread: everything it does, on the state it shares.
class AudioThread {
  public:
    explicit AudioThread(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    void run()
    {
        // A fault here, a stack overflow among them, must still put the terminal back.
        signals::install_alternate_stack();
        if (shared_->device.load() == AlsaSpeaker::SoundDevice::unknown) probe();
        while (shared_->device.load() == AlsaSpeaker::SoundDevice::works) {
            const auto first = wait_for_call();
            if (!first) break;
            auto pcm = open();
            if (!pcm) break; // stopped meanwhile
            if (!*pcm || !play(**pcm, *first))
                shared_->device.store(AlsaSpeaker::SoundDevice::fails);
        }
        // Nothing of the sound system is left to the end of the process (nor to a memory checker).
        if (alsa_) release_alsa_config(*alsa_);
        std::lock_guard lock(shared_->mutex);
        shared_->thread_ended = true;
        shared_->ended.notify_all();
    }

  private:
    using Opened = std::optional<std::unique_ptr<playback::Pcm>>;

    // Whether there is a device at all, known before the first alert so that the bell can ring
    // with it when there is none.
    void probe()
    {
        const auto pcm = open();
        if (!pcm) return;
        shared_->device.store(*pcm ? AlsaSpeaker::SoundDevice::works
                                   : AlsaSpeaker::SoundDevice::fails);
    }

    // alsa-lib loaded and the device opened: a PCM, none when it failed, nothing when the speaker
    // was stopped before or during the open. A sound server that never answers holds the thread
    // in here, where stop() does not wait for it.
    Opened open()
    {
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->stopping) return std::nullopt;
            shared_->in_sound_system = true;
            shared_->sound_system_since = Clock::now();
        }
        if (!alsa_) alsa_ = load_alsa(shared_->options.library);
        auto pcm = alsa_ ? open_alsa_pcm(*alsa_, shared_->options.device) : nullptr;
        std::lock_guard lock(shared_->mutex);
        shared_->in_sound_system = false;
        if (shared_->stopping) return std::nullopt;
        return pcm;
    }

    // Sleeps, costing nothing, until a call comes; nothing when told to stop.
    std::optional<Clock::time_point> wait_for_call()
    {
        std::unique_lock lock(shared_->mutex);
        shared_->woken.wait(lock, [this] { return shared_->stopping || !shared_->calls.empty(); });
        if (shared_->stopping) return std::nullopt;
        return shared_->calls.front().at;
    }

    // One stretch on the open PCM, to the end of its linger; false when the PCM failed.
    bool play(playback::Pcm& pcm, Clock::time_point first)
    {
        PlaybackSchedule schedule(shared_->options.now(), first);
        std::vector<Call> calls;
        Clock::time_point now;
        while (take_calls(calls, now)) {
            const auto step = schedule.step(pcm, calls, now, shared_->options.on_write);
            if (step.then == Step::Then::failed) return false;
            if (step.then == Step::Then::finished) return true;
            sleep_until(step.wake);
        }
        return true;
    }

    // The calls made since the last look, and the time of the look; false when told to stop.
    bool take_calls(std::vector<Call>& calls, Clock::time_point& now)
    {
        calls.clear();
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping) return false;
        calls.swap(shared_->calls);
        now = shared_->options.now();
        return true;
    }

    void sleep_until(Clock::time_point wake)
    {
        std::unique_lock lock(shared_->mutex);
        const auto left = wake - shared_->options.now();
        if (left <= Clock::duration::zero()) return;
        shared_->woken.wait_for(lock, left,
                                [this] { return shared_->stopping || !shared_->calls.empty(); });
    }

    const std::shared_ptr<Shared> shared_;
    std::shared_ptr<const AlsaLibrary> alsa_;
};

} // namespace

class AlsaSpeaker::Engine {
  public:
    explicit Engine(AlsaOptions options) : shared_(std::make_shared<Shared>(std::move(options))) {}
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine() { stop(); }

    // Started ahead of the first call: a new thread that goes straight to work can keep the one
    // that started it off the CPU for milliseconds.
    void start()
    {
        if (thread_.joinable() || !shared_) return;
        // The program's signals are the program thread's to take, and an interrupted write is
        // no use to the audio thread; those a fault raises still reach the thread at fault.
        sigset_t blocked;
        sigset_t saved;
        sigfillset(&blocked);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
            sigdelset(&blocked, fault);
        pthread_sigmask(SIG_BLOCK, &blocked, &saved);
        thread_ = std::thread([shared = shared_] { AudioThread(shared).run(); });
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        pthread_setname_np(thread_.native_handle(), "speaker"); // as top and the tests see it
    }

    // Stamps the call and hands it over.
    void post(int hertz)
    {
        start(); // again, after a stop()
        if (!shared_) return;
        {
            // Stamped under the lock, so no call can bear a time the thread has already
            // written past.
            std::lock_guard lock(shared_->mutex);
            shared_->calls.push_back({shared_->options.now(), hertz});
        }
        shared_->woken.notify_one();
    }

    // Ends the thread, joined, unless the sound system holds it: the thread is then left to end
    // on its own, and the sound system is not tried again.
    void stop()
    {
        if (!thread_.joinable()) return;
        std::unique_lock lock(shared_->mutex);
        shared_->stopping = true;
        shared_->woken.notify_one();
        const auto give_up =
            (shared_->in_sound_system ? shared_->sound_system_since : Clock::now()) + grace;
        if (!shared_->ended.wait_until(lock, give_up, [this] { return shared_->thread_ended; })) {
            lock.unlock();
            thread_.detach();
            shared_.reset();
            return;
        }
        shared_->stopping = false;
        shared_->thread_ended = false;
        shared_->calls.clear();
        lock.unlock();
        thread_.join();
    }

    SoundDevice sound_device() const
    {
        return shared_ ? shared_->device.load() : SoundDevice::fails;
    }

  private:
    std::shared_ptr<Shared> shared_; // none once a thread held in the sound system was left
    std::thread thread_;             // the program's thread alone starts and joins it
};

AlsaSpeaker::AlsaSpeaker(std::function<void()> ring, AlsaOptions options)
    : ring_(std::move(ring)), engine_(std::make_unique<Engine>(std::move(options)))
{
    engine_->start();
}

AlsaSpeaker::~AlsaSpeaker() = default;

AlsaSpeaker::SoundDevice AlsaSpeaker::sound_device() const
{
    return engine_->sound_device();
}

// Whether an alert goes to the device or the bell is decided at its first tone, from what is
// known then: the program's thread never waits for the sound system to answer.
void AlsaSpeaker::sound(int hertz)
{
    if (!sounding_) {
        by_device_ = sound_device() == SoundDevice::works;
        bell_owed_ = by_device_;
        if (!by_device_) ring_();
    }
    sounding_ = true;
    if (!by_device_) return;
    engine_->post(hertz);
    settle_bell();
}

void AlsaSpeaker::nosound()
{
    if (!sounding_) return;
    if (by_device_) engine_->post(0);
    settle_bell();
    sounding_ = false;
    bell_owed_ = false;
}

void AlsaSpeaker::stop()
{
    engine_->stop();
    sounding_ = false;
    bell_owed_ = false;
}

// A device that worked can still fail when it is opened again; that is found on the audio thread,
// a moment after the alert began, and the bell is rung at the alert's next call.
void AlsaSpeaker::settle_bell()
{
    if (bell_owed_ && sound_device() == SoundDevice::fails) {
        ring_();
        bell_owed_ = false;
    }
}

std::unique_ptr<Speaker> open_speaker(std::function<void()> ring)
{
    if (remote_session()) return std::make_unique<BellSpeaker>(std::move(ring));
    // PipeWire's client library logs its warnings to stderr; the user may still ask for them.
    setenv("PIPEWIRE_DEBUG", "0", 0);
    return std::make_unique<AlsaSpeaker>(std::move(ring));
}

} // namespace console
