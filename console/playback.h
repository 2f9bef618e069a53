// The speaker's playback: tone calls stamped on a clock, turned into samples at exact positions and
// handed to a PCM a lead ahead of what is heard. Pure: no thread, no sleep, no sound system; the
// caller says what time it is and sleeps until the time asked for.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "console/synth.h"

namespace console::playback {

using Clock = std::chrono::steady_clock;

// How far ahead of what is heard the samples are written: the latency of every tone.
inline constexpr std::chrono::milliseconds lead{50};
// Silence after the last tone before the PCM is closed.
inline constexpr std::chrono::seconds linger{1};
// Room for the lead and for the thread waking late, without ever filling up.
inline constexpr unsigned buffer_microseconds = 2 * 1000 * lead.count();

// Whole frames in a stretch of time, rounded down.
std::int64_t frames_in(Clock::duration span);
// The time that many frames take, rounded up, so that frames_in() of it gives them back.
Clock::duration time_of(std::int64_t frames);

// A playback PCM, 48 kHz mono S16, that never blocks the thread writing to it.
class Pcm {
  public:
    virtual ~Pcm() = default;
    // Frames it takes now; negative when it has failed for good.
    virtual std::int64_t room() = 0;
    // False when it has failed for good. What does not fit is lost, not waited for.
    virtual bool write(std::span<const std::int16_t> frames) = 0;
    // Whether it ran dry and started over since the last time this was asked.
    virtual bool restarted() = 0;
    // Frames written and not yet heard; none when it cannot say.
    virtual std::int64_t queued() = 0;
    // Stops playing, and so stops asking for samples, until resume().
    virtual void halt() = 0;
    // Ready again, empty; playing starts with the next write. False when it has failed.
    virtual bool resume() = 0;
};

struct Call {
    Clock::time_point at;
    int hertz; // 0: nosound
};

// Sees every block handed to the PCM; for measuring.
using Tap = std::function<void(std::span<const std::int16_t>)>;

// What the caller does after a step: sleep until `wake`, or end the stretch.
struct Step {
    enum class Then { wait, finished, failed } then = Then::wait;
    Clock::time_point wake;
};

// One stretch on an open PCM: from the first tone to the end of the linger after the last.
// Each call's stamp maps to a sample position, (stamp - base) * rate, so a call lands on its exact
// sample however late the caller wakes, and a tone lasts exactly as long as the program waited
// between its calls. Once a fade-out has been handed over, the PCM plays out what it holds and is
// halted, and nothing happens until the next call or the end of the linger; a call after the halt
// starts the PCM again, `lead` ahead, as at the open.
class Playback {
  public:
    // The PCM was opened at `opened`, for a call made at `first_call`.
    Playback(Clock::time_point opened, Clock::time_point first_call);

    // Takes the calls made since the last step and writes what is due by `now`.
    Step step(Pcm& pcm, std::span<const Call> calls, Clock::time_point now, const Tap& tap);

    // Frames rendered since the PCM was opened or last resumed.
    std::int64_t position() const { return stream_.rendered(); }

  private:
    // The PCM began playing `frame` at `at`.
    struct Anchor {
        Clock::time_point at;
        std::int64_t frame;
    };

    void begin(Clock::time_point at, Clock::time_point first_call);
    void add(const Call& call);
    bool play(Pcm& pcm, Clock::time_point now, const Tap& tap);
    Clock::time_point next_wake(Clock::time_point now) const;
    bool finished(Clock::time_point now) const { return linger_end_ && now >= *linger_end_; }
    std::int64_t frame_at(Clock::time_point at) const { return frames_in(at - base_); }
    Clock::time_point settled_base() const;
    bool write_due(Pcm& pcm, Clock::time_point now, const Tap& tap);
    void play_out(Pcm& pcm, Clock::time_point now);
    std::int64_t skip(std::int64_t frames);

    Anchor anchor_;
    Clock::time_point base_; // the time of frame 0
    synth::ToneStream stream_;
    std::vector<std::int16_t> block_;
    std::int64_t latest_change_ = 0;              // the frame of the latest call
    std::optional<Clock::time_point> linger_end_; // set once the fade-out has been handed over
    Clock::time_point played_out_;                // when the PCM will have played it all
    bool halted_ = false;
};

} // namespace console::playback
