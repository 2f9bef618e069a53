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

} // namespace

class AlsaSpeaker::Engine {
  public:
    explicit Engine(AlsaOptions options) : options_(std::move(options)) {}
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine() { stop(); }

    // The thread waits, costing nothing, until the first call. Started ahead of that call: a new
    // thread that goes straight to work can keep the one that started it off the CPU for
    // milliseconds.
    void start()
    {
        if (thread_.joinable()) return;
        // The program's signals are the program thread's to take, and an interrupted write is
        // no use to the audio thread; those a fault raises still reach the thread at fault.
        sigset_t blocked;
        sigset_t saved;
        sigfillset(&blocked);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
            sigdelset(&blocked, fault);
        pthread_sigmask(SIG_BLOCK, &blocked, &saved);
        thread_ = std::thread([this] { run(); });
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        pthread_setname_np(thread_.native_handle(), "speaker"); // as top and the tests see it
    }

    // Stamps the call and hands it over.
    void post(int hertz)
    {
        start(); // again, after a stop()
        {
            // Stamped under the lock, so no call can bear a time the thread has already
            // written past.
            std::lock_guard lock(mutex_);
            calls_.push_back({options_.now(), hertz});
        }
        woken_.notify_one();
    }

    void stop()
    {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        woken_.notify_one();
        thread_.join();
        std::lock_guard lock(mutex_);
        stopping_ = false;
        calls_.clear();
    }

    bool failed() const { return failed_.load(); }

  private:
    void run()
    {
        while (const auto first = wait_for_call()) {
            if (!alsa_) alsa_ = load_alsa(options_.library);
            const auto pcm = alsa_ ? open_alsa_pcm(*alsa_, options_.device) : nullptr;
            if (!pcm || !play(*pcm, *first)) {
                failed_.store(true);
                return;
            }
        }
    }

    // Sleeps, costing nothing, until a call comes; nothing when told to stop.
    std::optional<Clock::time_point> wait_for_call()
    {
        std::unique_lock lock(mutex_);
        woken_.wait(lock, [this] { return stopping_ || !calls_.empty(); });
        if (stopping_) return std::nullopt;
        return calls_.front().at;
    }

    // One stretch on the open PCM, to the end of its linger; false when the PCM failed.
    bool play(playback::Pcm& pcm, Clock::time_point first)
    {
        PlaybackSchedule schedule(options_.now(), first);
        std::vector<Call> calls;
        Clock::time_point now;
        while (take_calls(calls, now)) {
            const auto step = schedule.step(pcm, calls, now, options_.on_write);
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
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        calls.swap(calls_);
        now = options_.now();
        return true;
    }

    void sleep_until(Clock::time_point wake)
    {
        std::unique_lock lock(mutex_);
        const auto left = wake - options_.now();
        if (left <= Clock::duration::zero()) return;
        woken_.wait_for(lock, left, [this] { return stopping_ || !calls_.empty(); });
    }

    const AlsaOptions options_;
    std::shared_ptr<const AlsaLibrary> alsa_; // loaded by the audio thread at the first tone
    std::mutex mutex_;
    std::condition_variable woken_;
    std::vector<Call> calls_;
    bool stopping_ = false;
    std::atomic<bool> failed_{false};
    std::thread thread_; // the program's thread alone starts and joins it
};

AlsaSpeaker::AlsaSpeaker(std::function<void()> ring, AlsaOptions options)
    : ring_(std::move(ring)), engine_(std::make_unique<Engine>(std::move(options)))
{
    engine_->start();
}

AlsaSpeaker::~AlsaSpeaker() = default;

void AlsaSpeaker::sound(int hertz)
{
    if (!sounding_) bell_owed_ = true;
    sounding_ = true;
    if (!engine_->failed()) engine_->post(hertz);
    settle_bell();
}

void AlsaSpeaker::nosound()
{
    if (!sounding_) return;
    if (!engine_->failed()) engine_->post(0);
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

// The device is found wanting on the audio thread, a moment after the alert began; the bell is
// rung at the alert's next call, on the program's thread.
void AlsaSpeaker::settle_bell()
{
    if (bell_owed_ && engine_->failed()) {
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
