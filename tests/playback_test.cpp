// The playback on a virtual clock, over a PCM that keeps what it is given: where each
// call lands, what is written when, the halt and the linger. No thread and no sleep.
#include "console/playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/synth.h"

using console::playback::Call;
using console::playback::Clock;
using console::playback::frames_in;
using console::playback::lead;
using console::playback::linger;
using console::playback::Step;
using console::playback::time_of;
using console::synth::rate;
using namespace std::chrono_literals;

namespace {

using Samples = std::vector<std::int16_t>;

constexpr std::int64_t lead_frames = rate * lead.count() / 1000;
constexpr std::int64_t alert_frames = 2 * rate / 5; // two tones of 200 ms
// Written behind the calls by a fade, so that a stop is known before its fade out begins.
constexpr std::int64_t ahead_frames = lead_frames - console::synth::fade_frames;

// Keeps every sample written since it was opened and plays them at the clock's pace from the
// first write after each start; takes as much as `room` allows.
class FakePcm : public console::playback::Pcm {
  public:
    explicit FakePcm(const Clock::time_point& now) : now_(now) {}

    std::int64_t room() override { return failed ? -1 : room_left; }
    bool write(std::span<const std::int16_t> frames) override
    {
        if (!playing_since_) playing_since_ = now_;
        written.insert(written.end(), frames.begin(), frames.end());
        since_start_ += static_cast<std::int64_t>(frames.size());
        return !failed;
    }
    bool restarted() override { return false; }
    std::int64_t queued() override
    {
        if (!playing_since_) return 0;
        return std::max<std::int64_t>(since_start_ - frames_in(now_ - *playing_since_), 0);
    }
    void halt() override
    {
        ++halts;
        halted = true;
    }
    bool resume() override
    {
        ++resumes;
        halted = false;
        playing_since_.reset();
        since_start_ = 0;
        return !failed;
    }

    Samples written;
    std::int64_t room_left = 1 << 20;
    bool failed = false;
    bool halted = false;
    int halts = 0, resumes = 0;

  private:
    const Clock::time_point& now_;
    std::optional<Clock::time_point> playing_since_;
    std::int64_t since_start_ = 0;
};

// The audio thread's loop with the clock in the test's hands: it wakes at a call or when the
// playback asked, and the PCM opens `open_delay` after the first call.
class Playback : public ::testing::Test {
  protected:
    // The program's call, stamped now; the thread wakes at it, or at the open for the first.
    void call(int hertz)
    {
        pending_.push_back({now_, hertz});
        if (!playback_) {
            playback_.emplace(now_ + open_delay_, now_);
            wake_ = now_ + open_delay_;
        } else {
            wake_ = now_;
        }
        advance(0s);
    }

    // Moves the clock on, waking wherever the thread would on the way.
    void advance(Clock::duration by)
    {
        const auto until = now_ + by;
        const auto program_time = now_;
        while (!ended() && wake_ <= until) {
            now_ = std::max(program_time, wake_);
            step();
        }
        now_ = until;
    }

    // The thread looks now.
    void step()
    {
        const auto before = pcm_.written.size();
        last_ = playback_->step(pcm_, pending_, now_, tap_);
        pending_.clear();
        if (pcm_.written.size() != before) ++writing_steps_;
        wake_ = last_.wake;
        ++wakes_;
    }

    bool ended() const { return last_.then != Step::Then::wait; }

    // The alert as the program sounds it.
    void alert()
    {
        call(2500);
        advance(200ms);
        call(1500);
        advance(200ms);
        call(0);
    }

    Clock::time_point now_ = Clock::time_point(1000s);
    Clock::duration open_delay_ = 0s;
    FakePcm pcm_{now_};
    std::optional<console::playback::Playback> playback_;
    std::vector<Call> pending_;
    Step last_;
    Clock::time_point wake_;
    int wakes_ = 0, writing_steps_ = 0;
    std::int64_t tapped_ = 0;
    console::playback::Tap tap_ = [this](std::span<const std::int16_t> block) {
        tapped_ += static_cast<std::int64_t>(block.size());
    };
};

// What an alert starting at `onset` sounds like, every sample.
void expect_alert(console::synth::ToneStream& stream, std::int64_t onset)
{
    stream.schedule(onset, 2500);
    stream.schedule(onset + alert_frames / 2, 1500);
    stream.schedule(onset + alert_frames, 0);
}

std::int64_t onset_of(const Samples& samples)
{
    return std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; }) -
           samples.begin() - 1;
}

} // namespace

// The first tone begins a lead into the stream and every tone lasts up to the next call, its fade
// out included: the stop is known before the fade must begin. The stream's own renders of the same
// positions are the oracle (synth_test checks those against the frequencies and the fades); when
// the PCM opens late it begins sooner, so that the lead is caught up, but every tone lasts just as
// long.
TEST_F(Playback, CallsLandOnTheExactSamplesOfTheirTimes)
{
    struct Case {
        const char* name;
        Clock::duration open_delay;
        std::int64_t onset;
    };
    const Case cases[] = {
        {"opened at once", 0ms, lead_frames},
        {"opened 20 ms late", 20ms, lead_frames - frames_in(20ms)},
        {"opened later than the lead", 80ms, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pcm_.written.clear();
        playback_.reset();
        open_delay_ = c.open_delay;
        alert();
        advance(300ms);
        const auto& samples = pcm_.written;
        EXPECT_EQ(onset_of(samples), c.onset);
        console::synth::ToneStream expected;
        expect_alert(expected, c.onset);
        Samples wanted(samples.size());
        expected.render(wanted);
        EXPECT_EQ(samples, wanted);
        EXPECT_EQ(tapped_, static_cast<std::int64_t>(samples.size())) << "the tap sees it all";
        tapped_ = 0;
    }
}

// However soon before the stop the thread last wrote, the tone ends at the stop, its fade out
// included: the samples are those of the stream told everything in advance.
TEST_F(Playback, AToneEndsAtItsStopWheneverTheThreadLastWrote)
{
    for (auto last_look : {0ms, 1ms, 3ms, 4ms, 5ms, 9ms}) {
        SCOPED_TRACE(std::to_string(last_look.count()) + " ms before the stop");
        pcm_.written.clear();
        playback_.reset();
        call(2500);
        advance(200ms - last_look);
        step();
        advance(last_look);
        call(0);
        advance(100ms);
        console::synth::ToneStream expected;
        expected.schedule(lead_frames, 2500);
        expected.schedule(lead_frames + alert_frames / 2, 0);
        Samples wanted(pcm_.written.size());
        expected.render(wanted);
        EXPECT_EQ(pcm_.written, wanted);
    }
}

// The PCM is given only what is due by the clock, a lead ahead of what is heard.
TEST_F(Playback, WritesOnlyALeadAheadOfTheClock)
{
    call(2500);
    EXPECT_EQ(static_cast<std::int64_t>(pcm_.written.size()), ahead_frames);
    for (int i = 0; i < 3; ++i)
        step();
    EXPECT_EQ(static_cast<std::int64_t>(pcm_.written.size()), ahead_frames)
        << "with the clock standing still";
    advance(30ms);
    step();
    EXPECT_EQ(static_cast<std::int64_t>(pcm_.written.size()), ahead_frames + frames_in(30ms));
}

// While a tone sounds the PCM is topped up every 10 ms, and a change is written at once.
TEST_F(Playback, WakesEveryStepWhileATone)
{
    call(2500);
    const int before = wakes_;
    advance(100ms);
    EXPECT_NEAR(wakes_ - before, 10, 1);
    EXPECT_LE(wake_ - now_, 10ms);
}

// Once the fade-out is handed over the PCM plays out what it holds and is halted: the second of
// linger costs no write and a single wake-up, at its end.
TEST_F(Playback, LingersHaltedWithoutWritingOrWaking)
{
    alert();
    const auto stopped = now_;
    advance(lead + 20ms); // played out
    ASSERT_FALSE(ended());
    EXPECT_TRUE(pcm_.halted);
    const auto linger_end = wake_;
    EXPECT_GE(linger_end, stopped + linger);
    EXPECT_LE(linger_end, stopped + linger + 20ms) << "a second after the sound ended";
    const auto written = pcm_.written.size();
    const int wakes = wakes_;
    advance(linger_end - now_ - 1ms);
    EXPECT_FALSE(ended()) << "still within the linger";
    EXPECT_EQ(pcm_.written.size(), written) << "written to while nothing sounds";
    EXPECT_EQ(wakes_, wakes) << "woken while nothing sounds";
    advance(1ms);
    EXPECT_EQ(last_.then, Step::Then::finished);
    EXPECT_EQ(wakes_, wakes + 1);
    EXPECT_EQ(pcm_.halts, 1);
}

// An alert within the linger finds the PCM halted but open: it starts again, and the alert lands
// a lead into what is written, on its exact samples, as the first one did.
TEST_F(Playback, AnAlertWithinTheLingerResumesTheOpenPcm)
{
    alert();
    advance(300ms);
    ASSERT_TRUE(pcm_.halted);
    const auto first_length = static_cast<std::int64_t>(pcm_.written.size());
    alert();
    advance(300ms);
    EXPECT_EQ(pcm_.resumes, 1);
    ASSERT_FALSE(ended());

    console::synth::ToneStream expected;
    expect_alert(expected, lead_frames);
    Samples first(static_cast<std::size_t>(first_length));
    expected.render(first);
    EXPECT_EQ(Samples(pcm_.written.begin(), pcm_.written.begin() + first_length), first);
    const Samples second(pcm_.written.begin() + first_length, pcm_.written.end());
    EXPECT_EQ(onset_of(second), lead_frames) << "a lead into the resumed stream";
}

// The positions of a stretch start afresh at each resume: the sound of a long run (an alert a
// second for days) never takes them anywhere near the limits of their arithmetic.
TEST_F(Playback, PositionsStartAfreshAtEachResume)
{
    alert();
    const auto first = playback_->position();
    for (int i = 0; i < 3; ++i) {
        advance(300ms);
        ASSERT_TRUE(pcm_.halted);
        alert();
        EXPECT_EQ(playback_->position(), first) << "alert " << i + 2;
    }
}

// Times and frames convert exactly however long the span: a product of nanoseconds and the rate
// outgrows 64 bits after 53 hours.
TEST(Positions, ConvertExactlyAtAnyDistance)
{
    using Hours = std::chrono::hours;
    struct Case {
        const char* name;
        Clock::duration span;
        std::int64_t frames;
    };
    const Case cases[] = {
        {"nothing", 0ns, 0},
        {"a nanosecond short of a frame", 20833ns, 0},
        {"a frame", 20834ns, 1},
        {"an alert", 400ms, alert_frames},
        {"a nanosecond before", -1ns, -1},
        {"60 hours", Hours(60), std::int64_t{60} * 3600 * rate},
        {"200 years", Hours(24 * 365 * 200), std::int64_t{24} * 365 * 200 * 3600 * rate},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frames_in(c.span), c.frames) << c.name;
        EXPECT_EQ(frames_in(time_of(c.frames)), c.frames) << c.name << ": and back";
        EXPECT_GE(time_of(c.frames), c.span - time_of(1)) << c.name;
        EXPECT_LE(time_of(c.frames), c.span) << c.name;
    }
}

// A PCM that takes nothing (a stalled sound server) does not hold the stream back: the alert still
// ends on time, and the stretch still ends a linger after it.
TEST_F(Playback, APcmThatTakesNothingDoesNotHoldTheAlertBack)
{
    pcm_.room_left = 0;
    alert();
    advance(linger + lead + 20ms);
    EXPECT_EQ(last_.then, Step::Then::finished);
    EXPECT_TRUE(pcm_.written.empty());
}

TEST_F(Playback, APcmThatFailsEndsTheStretch)
{
    call(2500);
    advance(50ms);
    pcm_.failed = true;
    advance(20ms);
    EXPECT_EQ(last_.then, Step::Then::failed);
}
