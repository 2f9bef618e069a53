// The speaker's sound in numbers: frequency, steadiness, phase across a change, fades, level.
#include "console/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using console::synth::fade_frames;
using console::synth::rate;
using console::synth::Square;
using console::synth::ToneStream;

namespace {

using Samples = std::vector<std::int16_t>;

Samples render(Square& square, int frames)
{
    Samples out(static_cast<std::size_t>(frames));
    square.render(out);
    return out;
}

// A tone that has finished fading in, one second of it.
Samples steady(int hertz)
{
    Square square;
    square.set_tone(hertz);
    render(square, fade_frames);
    return render(square, rate);
}

// Where the wave goes from below zero to zero or above, to a fraction of a sample.
std::vector<double> rising_crossings(const Samples& s)
{
    std::vector<double> at;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double a = s[i - 1];
            const double b = s[i];
            at.push_back(static_cast<double>(i - 1) + a / (a - b));
        }
    }
    return at;
}

// Amplitude of one frequency (Goertzel), relative to a full-scale sine.
double amplitude_at(const Samples& s, double hertz)
{
    const double w = 2.0 * std::numbers::pi * hertz / rate;
    const double k = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (auto sample : s) {
        const double s0 = sample / 32767.0 + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 2.0 * std::sqrt(power) / static_cast<double>(s.size());
}

double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

int peak(const Samples& s, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    int most = 0;
    for (std::size_t i = from; i < std::min(to, s.size()); ++i)
        most = std::max(most, std::abs(static_cast<int>(s[i])));
    return most;
}

int largest_step(const Samples& s)
{
    int most = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        most = std::max(most, std::abs(s[i] - s[i - 1]));
    return most;
}

} // namespace

TEST(Square, SoundsTheFrequencyAsked)
{
    for (int hertz : {2500, 1500, 1000, 440, 100}) {
        const auto crossings = rising_crossings(steady(hertz));
        EXPECT_NEAR(static_cast<double>(crossings.size()), hertz, 1.0) << hertz << " Hz";
    }
}

// A naive square puts each edge on a whole sample: at 2500 Hz its periods alternate between 19
// and 20 samples, which the ear hears as a rough, buzzing tone.
TEST(Square, EveryPeriodLastsTheSameFractionOfASample)
{
    for (int hertz : {2500, 1500, 3000}) {
        const double period = static_cast<double>(rate) / hertz;
        const auto crossings = rising_crossings(steady(hertz));
        for (std::size_t i = 1; i < crossings.size(); ++i) {
            ASSERT_NEAR(crossings[i] - crossings[i - 1], period, 0.2)
                << hertz << " Hz, period " << i;
        }
    }
}

// The harmonics of a square above half the sample rate fold back as tones that are no harmonic
// at all: for 2500 Hz the 19th folds to 500 Hz, the 21st to 4500 Hz, the 17th to 5500 Hz.
TEST(Square, HarmonicsDoNotFoldBackAsFalseTones)
{
    struct Case {
        int hertz;
        double folded;
    };
    const Case cases[] = {{2500, 500}, {2500, 4500}, {2500, 5500}, {2200, 1800}, {2200, 2600}};
    for (const auto& c : cases) {
        const auto tone = steady(c.hertz);
        const double below = decibels(amplitude_at(tone, c.folded) / amplitude_at(tone, c.hertz));
        EXPECT_LT(below, -40.0) << c.hertz << " Hz folded to " << c.folded << " Hz";
    }
}

TEST(Square, ChangingTheFrequencyKeepsThePhase)
{
    struct Case {
        int from;
        int to;
        int after; // frames of the first tone, ending mid-period
    };
    const Case cases[] = {{2500, 1500, 9605}, {1500, 2500, 9611}, {440, 2500, 4850}};
    for (const auto& c : cases) {
        Square square;
        square.set_tone(c.from);
        auto wave = render(square, c.after);
        square.set_tone(c.to);
        const auto rest = render(square, 4800);
        wave.insert(wave.end(), rest.begin(), rest.end());

        // Where an ideal square of continuous phase is high or low, the wave must be too.
        const int level = peak(wave, fade_frames);
        double phase = 0.0;
        for (std::size_t n = 0; n < wave.size(); ++n) {
            const double step =
                (n < static_cast<std::size_t>(c.after) ? c.from : c.to) / static_cast<double>(rate);
            const double edge = std::min({phase, std::abs(phase - 0.5), 1.0 - phase});
            if (n >= static_cast<std::size_t>(fade_frames) && edge > 1.5 * step) {
                const int expected = phase < 0.5 ? level : -level;
                ASSERT_NEAR(wave[n], expected, level * 0.02)
                    << c.from << " to " << c.to << " Hz, sample " << n;
            }
            phase = std::fmod(phase + step, 1.0);
        }
        EXPECT_LE(peak(wave), console::synth::level * 32767.0 + 1.0) << "no overshoot";
        const int steepest = std::max(largest_step(steady(c.from)), largest_step(steady(c.to)));
        EXPECT_LE(largest_step(wave), steepest) << c.from << " to " << c.to << " Hz";
    }
}

// A tone switched on or off at full level is heard as a click; the fade keeps every sample under a
// ramp that climbs from zero or falls to it over the fade.
TEST(Square, FadesInAtTheStartAndOutAtTheStop)
{
    struct Case {
        const char* name;
        int stop_after;    // frames from the start to nosound
        int restart_after; // frames from nosound to the next sound, or -1
    };
    const Case cases[] = {
        {"tone then stop", 9600, -1},
        {"stop before fully faded in", fade_frames / 2, -1},
        {"sound again while fading out", 9600, fade_frames / 3},
    };
    for (const auto& c : cases) {
        Square square;
        square.set_tone(2500);
        auto wave = render(square, c.stop_after);
        square.set_tone(0);
        auto tail = render(square, c.restart_after < 0 ? 2 * fade_frames : c.restart_after);
        wave.insert(wave.end(), tail.begin(), tail.end());
        if (c.restart_after >= 0) {
            square.set_tone(2500);
            tail = render(square, 2 * fade_frames);
            wave.insert(wave.end(), tail.begin(), tail.end());
        }

        // The envelope the fade allows, sample by sample.
        const double full = console::synth::level * 32767.0;
        const double per_sample = full / fade_frames;
        std::vector<double> ramp(wave.size());
        double now = 0.0;
        for (std::size_t n = 0; n < wave.size(); ++n) {
            ramp[n] = now;
            const bool rising = n < static_cast<std::size_t>(c.stop_after) ||
                                (c.restart_after >= 0 &&
                                 n >= static_cast<std::size_t>(c.stop_after + c.restart_after));
            now = std::clamp(now + (rising ? per_sample : -per_sample), 0.0, full);
        }
        for (std::size_t n = 0; n < wave.size(); ++n)
            ASSERT_LE(std::abs(wave[n]), ramp[n] + 1.0) << c.name << ", sample " << n;
        // And the wave fills it: a stop cut short is a click too. A window holds whole periods.
        const std::size_t window = 48;
        for (std::size_t w = 0; w + window <= wave.size(); w += window) {
            const double least = *std::min_element(ramp.begin() + w, ramp.begin() + w + window);
            ASSERT_GE(peak(wave, w, w + window), 0.9 * least - 1.0) << c.name << ", sample " << w;
        }
        EXPECT_LE(largest_step(wave), largest_step(steady(2500))) << c.name;
        if (c.restart_after < 0) {
            EXPECT_EQ(peak(wave, wave.size() - fade_frames), 0) << c.name << ": silent after";
            EXPECT_TRUE(square.silent()) << c.name;
        }
    }
}

TEST(Square, LevelIsWellBelowFullScale)
{
    for (int hertz : {2500, 1500, 440}) {
        const double dbfs = decibels(peak(steady(hertz)) / 32767.0);
        EXPECT_GT(dbfs, -13.0) << hertz << " Hz";
        EXPECT_LT(dbfs, -11.0) << hertz << " Hz";
    }
}

TEST(Square, SilentUntilToldAndAfterFadingOut)
{
    Square square;
    EXPECT_TRUE(square.silent());
    EXPECT_EQ(peak(render(square, 480)), 0);
    square.set_tone(2500);
    EXPECT_FALSE(square.silent());
    render(square, 480);
    square.set_tone(0);
    EXPECT_FALSE(square.silent()) << "still fading out";
    render(square, fade_frames);
    EXPECT_TRUE(square.silent());
}

// The alert as the program makes it: 2500 Hz for 200 ms, 1500 Hz for 200 ms, then silence.
class AlertStream : public ::testing::Test {
  protected:
    static constexpr std::int64_t start = 100;
    static constexpr std::int64_t change = start + 9600;
    static constexpr std::int64_t stop = change + 9600;
    static constexpr std::size_t length = stop + 2 * fade_frames;

    static Samples render_in_blocks(std::size_t block)
    {
        ToneStream stream;
        stream.schedule(start, 2500);
        stream.schedule(change, 1500);
        stream.schedule(stop, 0);
        Samples out(length);
        for (std::size_t at = 0; at < length; at += block) {
            const auto count = std::min(block, length - at);
            stream.render(std::span(out).subspan(at, count));
        }
        return out;
    }
};

TEST_F(AlertStream, ChangesLandOnTheirFramesWhateverTheBlockSize)
{
    const auto whole = render_in_blocks(length);
    EXPECT_EQ(peak(whole, 0, start + 1), 0) << "nothing before the tone";
    EXPECT_GT(std::abs(whole[start + 1]), 0) << "the fade begins on the frame asked";
    const auto first = rising_crossings(Samples(whole.begin() + start, whole.begin() + change));
    const auto second = rising_crossings(Samples(whole.begin() + change, whole.begin() + stop));
    // 200 ms of 2500 Hz, then 200 ms of 1500 Hz; the edge on each boundary may fall either side.
    EXPECT_NEAR(static_cast<double>(first.size()), 500.0, 1.0);
    EXPECT_NEAR(static_cast<double>(second.size()), 300.0, 1.0);
    EXPECT_NEAR((first.back() - first.front()) / static_cast<double>(first.size() - 1), 19.2, 0.01);
    EXPECT_NEAR((second.back() - second.front()) / static_cast<double>(second.size() - 1), 32.0,
                0.01);
    EXPECT_GT(peak(whole, stop - 10, stop), 0) << "sounding up to the stop";
    EXPECT_EQ(peak(whole, stop), 0) << "faded out by the stop, not from it";

    for (std::size_t block : {1u, 7u, 480u, 1024u, 4096u})
        EXPECT_EQ(render_in_blocks(block), whole) << "blocks of " << block;
}

TEST(ToneStream, CountsIdleFramesOnlyOnceFadedOutWithNothingScheduled)
{
    ToneStream stream;
    Samples block(480);
    stream.render(block);
    EXPECT_TRUE(stream.idle());
    stream.schedule(960, 2500);
    EXPECT_FALSE(stream.idle()) << "a tone is scheduled";
    EXPECT_EQ(stream.idle_frames(), 0);
    stream.render(block);
    stream.render(block); // the tone starts in here
    stream.schedule(stream.rendered(), 0);
    stream.render(block); // fades out in here
    EXPECT_TRUE(stream.idle());
    EXPECT_EQ(stream.idle_frames(), 0) << "counted from the end of the last block with sound";
    stream.render(block);
    EXPECT_EQ(stream.idle_frames(), 480);
}

// The stop is known only a little before its fade must begin, as when the samples are written
// while the program runs: the tone still lasts up to the stop, not past it.
TEST(ToneStream, AStopScheduledAFadeAheadEndsTheToneAtIt)
{
    constexpr std::int64_t stop = 9600;
    for (std::int64_t ahead : {std::int64_t{fade_frames}, std::int64_t{fade_frames} + 1,
                               std::int64_t{2 * fade_frames}, std::int64_t{480}}) {
        ToneStream stream;
        stream.schedule(0, 2500);
        Samples before(static_cast<std::size_t>(stop - ahead));
        stream.render(before);
        stream.schedule(stop, 0);
        Samples after(static_cast<std::size_t>(ahead + 2 * fade_frames));
        stream.render(after);
        EXPECT_GT(
            peak(after, static_cast<std::size_t>(ahead) - 10, static_cast<std::size_t>(ahead)), 0)
            << "rendered " << ahead << " ahead: sounding up to the stop";
        EXPECT_EQ(peak(after, static_cast<std::size_t>(ahead)), 0)
            << "rendered " << ahead << " ahead: silent from the stop";
    }
}

// A tone shorter than two fades still sounds, and is silent by its stop all the same.
TEST(ToneStream, AToneShorterThanItsFadesEndsAtItsStop)
{
    ToneStream stream;
    stream.schedule(100, 2500);
    stream.schedule(100 + fade_frames / 2, 0);
    Samples out(200);
    stream.render(out);
    EXPECT_EQ(peak(out, 0, 101), 0) << "nothing before the tone";
    EXPECT_GT(peak(out, 101, 100 + fade_frames / 2), 0);
    EXPECT_EQ(peak(out, 100 + fade_frames / 2), 0) << "silent from the stop";
    EXPECT_TRUE(stream.idle());
}

TEST(ToneStream, AChangeForAFrameAlreadyRenderedTakesEffectAtOnce)
{
    ToneStream stream;
    Samples block(480);
    stream.render(block);
    stream.schedule(10, 2500);
    stream.render(block);
    EXPECT_GT(std::abs(block[1]), 0);
}
