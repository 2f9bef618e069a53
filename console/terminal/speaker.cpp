// Tones through ALSA from an audio thread, and the choice between that and the bell.
//
// Each call is stamped on the monotonic clock as it is made and handed to the audio thread, which
// maps the stamp to a sample position: position = (stamp - base) * rate. The thread writes only the
// samples whose time has come, up to "now", while the device is kept `lead` ahead of what is heard;
// so every call lands on its exact sample however late the thread wakes, and a tone lasts exactly
// as long as the program waited between its calls.
//
// alsa-lib is loaded by the audio thread at the first tone, not by the dynamic loader before
// main(): the program's start does not wait for the sound system. Its header gives the types.
#include "console/terminal/speaker.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "console/synth.h"

namespace console {

namespace {

using Clock = SpeakerClock;
using std::chrono::nanoseconds;

constexpr std::int64_t per_second = 1'000'000'000;
constexpr std::int64_t lead_frames = synth::rate * AlsaSpeaker::lead.count() / 1000;
constexpr std::int64_t linger_frames = synth::rate * AlsaSpeaker::linger.count();
// How often the thread tops the device up while a tone sounds.
constexpr std::int64_t step_frames = synth::rate / 100;
// A change of tone is written up to the moment of its call at once, and its first millisecond
// this soon after, rather than a whole step later.
constexpr std::int64_t follow_up_frames = synth::rate / 1000;
// A device that says it holds more than this has stalled; what it holds is not waited for.
constexpr std::int64_t most_queued_frames = 4 * lead_frames;
// Room for the lead and for the thread waking late, without ever filling up.
constexpr unsigned buffer_microseconds = 2 * 1000 * AlsaSpeaker::lead.count();
constexpr std::int64_t block_frames = 4096;

// Whole frames in a stretch of time, rounded down.
std::int64_t frames_in(Clock::duration span)
{
    const auto ns = std::chrono::duration_cast<nanoseconds>(span).count() * synth::rate;
    return ns >= 0 ? ns / per_second : -((-ns + per_second - 1) / per_second);
}

// The time that many frames take, rounded up, so that frames_in() of it gives them back.
Clock::duration time_of(std::int64_t frames)
{
    return std::chrono::duration_cast<Clock::duration>(
        nanoseconds{(frames * per_second + synth::rate - 1) / synth::rate});
}

// The alsa-lib functions the speaker calls.
#define SPEAKER_ALSA_FUNCTIONS(F)                                                                  \
    F(snd_lib_error_set_handler)                                                                   \
    F(snd_pcm_open)                                                                                \
    F(snd_pcm_set_params)                                                                          \
    F(snd_pcm_sw_params_malloc)                                                                    \
    F(snd_pcm_sw_params_current)                                                                   \
    F(snd_pcm_sw_params_set_start_threshold)                                                       \
    F(snd_pcm_sw_params)                                                                           \
    F(snd_pcm_sw_params_free)                                                                      \
    F(snd_pcm_avail_update)                                                                        \
    F(snd_pcm_writei)                                                                              \
    F(snd_pcm_recover)                                                                             \
    F(snd_pcm_delay)                                                                               \
    F(snd_pcm_drop)                                                                                \
    F(snd_pcm_prepare)                                                                             \
    F(snd_pcm_close)

// alsa-lib as loaded at run time: each member is the function of the same name.
struct Alsa {
#define SPEAKER_DECLARE(name) decltype(&::name) name = nullptr;
    SPEAKER_ALSA_FUNCTIONS(SPEAKER_DECLARE)
#undef SPEAKER_DECLARE
};

template <class Function> bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// alsa-lib prints its errors to stderr, which is the screen the program draws on.
void drop_alsa_message(const char*, int, const char*, int, const char*, ...) {}

// The library and every function the speaker calls, or nothing. Once loaded it stays for the
// rest of the program, as a library linked in would.
std::optional<Alsa> load_alsa(const std::string& file)
{
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    Alsa alsa;
    bool found = true;
#define SPEAKER_RESOLVE(name) found = found && resolve(library, #name, alsa.name);
    SPEAKER_ALSA_FUNCTIONS(SPEAKER_RESOLVE)
#undef SPEAKER_RESOLVE
    if (!found) {
        dlclose(library);
        return std::nullopt;
    }
    // Before anything else is asked of it, so that not even the first message is printed.
    alsa.snd_lib_error_set_handler(drop_alsa_message);
    return alsa;
}

// An open playback device, 48 kHz mono S16, never blocking the thread that writes to it.
class Device {
  public:
    static std::unique_ptr<Device> open(const Alsa& alsa, const std::string& name)
    {
        snd_pcm_t* pcm = nullptr;
        // Non-blocking: a device held by another program is refused at once, not waited for.
        if (alsa.snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
            return nullptr;
        std::unique_ptr<Device> device(new Device(alsa, pcm));
        if (!device->configure()) return nullptr;
        return device;
    }

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    // Dropping what is queued is what makes stop() silence at once.
    ~Device()
    {
        alsa_.snd_pcm_drop(pcm_);
        alsa_.snd_pcm_close(pcm_);
    }

    // Frames the device takes now; negative when it has failed for good.
    std::int64_t room()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto frames = alsa_.snd_pcm_avail_update(pcm_);
            if (frames >= 0) return frames;
            if (!recover(static_cast<int>(frames))) return -1;
        }
        return -1;
    }

    // False when the device has failed for good.
    bool write(std::span<const std::int16_t> frames)
    {
        for (int failures = 0; !frames.empty() && failures < 3;) {
            const auto written = alsa_.snd_pcm_writei(pcm_, frames.data(), frames.size());
            if (written == -EAGAIN) return true; // full after all: the rest is lost, not waited for
            if (written < 0) {
                if (!recover(static_cast<int>(written))) return false;
                ++failures;
                continue;
            }
            frames = frames.subspan(static_cast<std::size_t>(written));
        }
        return true;
    }

    // Whether the device ran dry and started over since the last time this was asked.
    bool restarted() { return std::exchange(restarted_, false); }

    // Frames written and not yet heard; none when the device cannot say.
    std::int64_t queued()
    {
        snd_pcm_sframes_t frames = 0;
        return alsa_.snd_pcm_delay(pcm_, &frames) == 0 ? std::max<std::int64_t>(frames, 0) : 0;
    }

    // Stops playing, and so stops asking for samples, until resume().
    void halt() { alsa_.snd_pcm_drop(pcm_); }
    // Ready again, empty; playing starts with the next write. False when the device has failed.
    bool resume() { return alsa_.snd_pcm_prepare(pcm_) == 0; }

  private:
    Device(const Alsa& alsa, snd_pcm_t* pcm) : alsa_(alsa), pcm_(pcm) {}

    bool configure()
    {
        if (alsa_.snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                     synth::rate, 1, buffer_microseconds) < 0)
            return false;
        // Start with the first write: the device is never filled to the brim, so the usual
        // threshold of a full buffer would never be reached.
        snd_pcm_sw_params_t* params = nullptr;
        if (alsa_.snd_pcm_sw_params_malloc(&params) < 0) return false;
        const bool ok = alsa_.snd_pcm_sw_params_current(pcm_, params) == 0 &&
                        alsa_.snd_pcm_sw_params_set_start_threshold(pcm_, params, 1) == 0 &&
                        alsa_.snd_pcm_sw_params(pcm_, params) == 0;
        alsa_.snd_pcm_sw_params_free(params);
        return ok;
    }

    bool recover(int error)
    {
        if (alsa_.snd_pcm_recover(pcm_, error, 1) < 0) return false;
        restarted_ = true;
        return true;
    }

    const Alsa& alsa_;
    snd_pcm_t* pcm_;
    bool restarted_ = false;
};

struct Call {
    Clock::time_point at;
    int hertz; // 0: nosound
};

using Tap = std::function<void(std::span<const std::int16_t>)>;

// One stretch on an open device: from the first tone to the end of the linger after the last.
// Once a fade-out has been handed over, the device plays out what it holds and is halted, and
// nothing happens until the next call or the end of the linger; a call after the halt starts the
// device again, `lead` ahead, as at the open.
class Session {
  public:
    Session(Clock::time_point opened, Clock::time_point first_call) : block_(block_frames)
    {
        begin(opened, first_call);
    }

    // Whether the device must be resumed before the next call is added.
    bool halted() const { return halted_; }

    // The device was resumed at `now`, for a call made at `first_call`.
    void resumed(Clock::time_point now, Clock::time_point first_call) { begin(now, first_call); }

    void add(const Call& call)
    {
        latest_change_ = std::max(frame_at(call.at), stream_.rendered());
        stream_.schedule(latest_change_, call.hertz);
    }

    // Writes what is due by `now` while anything sounds, then lets the device play out; false
    // when the device has failed.
    bool play(Device& device, Clock::time_point now, const Tap& tap)
    {
        if (!stream_.idle()) {
            linger_end_.reset();
            if (!write_due(device, now, tap)) return false;
        }
        if (!stream_.idle()) return true;
        if (!linger_end_) play_out(device, now);
        if (!halted_ && now >= played_out_) {
            device.halt();
            halted_ = true;
        }
        return true;
    }

    // When to look again: a step on while a tone sounds (sooner after a change); then when the
    // device has played out, and when the linger ends.
    Clock::time_point next_wake(Clock::time_point now) const
    {
        if (linger_end_) return halted_ ? *linger_end_ : played_out_;
        auto frame = stream_.rendered() + step_frames;
        if (latest_change_ + follow_up_frames > stream_.rendered())
            frame = std::min(frame, latest_change_ + follow_up_frames);
        const auto wake = base_ + time_of(frame);
        return wake > now ? wake : now + time_of(step_frames);
    }

    bool finished(Clock::time_point now) const { return linger_end_ && now >= *linger_end_; }

  private:
    // The device began playing `frame` at `at`.
    struct Anchor {
        Clock::time_point at;
        std::int64_t frame;
    };

    // The device starts playing at `at` with what is written next. The call lands `lead` into
    // what is written, or at once when the device has come too late for that.
    void begin(Clock::time_point at, Clock::time_point first_call)
    {
        anchor_ = {at, stream_.rendered()};
        base_ = std::min(settled_base(), first_call - time_of(stream_.rendered()));
        halted_ = false;
    }

    std::int64_t frame_at(Clock::time_point at) const { return frames_in(at - base_); }

    // The base at which the device holds exactly `lead` of sound.
    Clock::time_point settled_base() const
    {
        return anchor_.at - time_of(anchor_.frame) - AlsaSpeaker::lead;
    }

    bool write_due(Device& device, Clock::time_point now, const Tap& tap)
    {
        std::int64_t due = frame_at(now) - stream_.rendered();
        while (due > 0) {
            const auto room = device.room();
            if (room < 0) return false;
            if (device.restarted()) {
                // It ran dry and started over: what should have been heard meanwhile is
                // skipped, so that the sound goes on in step with the program instead of late.
                due -= skip(due - lead_frames);
                anchor_ = {now, stream_.rendered()};
            }
            if (room == 0) break;
            const auto count = std::min({due, room, block_frames});
            const auto block = std::span(block_).first(static_cast<std::size_t>(count));
            stream_.render(block);
            if (!device.write(block)) return false;
            if (device.restarted()) anchor_ = {now, stream_.rendered() - count};
            if (tap) tap(block);
            due -= count;
        }
        // A device that takes nothing (a stalled sound server) must not hold the stream back:
        // the alert still ends on time, and the device is still closed after it.
        skip(due - lead_frames);
        return true;
    }

    // The fade-out has been handed over: no more silence is written, the device is left to play
    // what it holds, and the linger runs from the end of the sound.
    void play_out(Device& device, Clock::time_point now)
    {
        const auto quiet_since = stream_.rendered() - stream_.idle_frames();
        linger_end_ = base_ + time_of(quiet_since + linger_frames);
        played_out_ = now + time_of(std::min(device.queued(), most_queued_frames));
    }

    // Renders that many frames, if any, for nobody; returns how many.
    std::int64_t skip(std::int64_t frames)
    {
        for (auto left = frames; left > 0;) {
            const auto count = std::min(left, block_frames);
            stream_.render(std::span(block_).first(static_cast<std::size_t>(count)));
            left -= count;
        }
        return std::max<std::int64_t>(frames, 0);
    }

    Anchor anchor_;
    Clock::time_point base_; // the time of frame 0
    synth::ToneStream stream_;
    std::vector<std::int16_t> block_;
    std::int64_t latest_change_ = 0;              // the frame of the latest call
    std::optional<Clock::time_point> linger_end_; // set once the fade-out has been handed over
    Clock::time_point played_out_;                // when the device will have played it all
    bool halted_ = false;
};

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
            const auto device = alsa_ ? Device::open(*alsa_, options_.device) : nullptr;
            if (!device || !play(*device, *first)) {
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

    // False when the device failed.
    bool play(Device& device, Clock::time_point first)
    {
        Session session(options_.now(), first);
        std::vector<Call> calls;
        Clock::time_point now;
        while (take_calls(calls, now)) {
            if (!calls.empty() && session.halted()) {
                if (!device.resume()) return false;
                session.resumed(now, calls.front().at);
            }
            for (const auto& call : calls)
                session.add(call);
            if (!session.play(device, now, options_.on_write)) return false;
            if (session.finished(now)) return true;
            sleep_until(session.next_wake(now));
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
    std::optional<Alsa> alsa_; // loaded by the audio thread at the first tone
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
