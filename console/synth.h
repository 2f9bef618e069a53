// The PC speaker's sound, made in numbers: a square wave that starts and stops without a click,
// and a stream that switches tones at exact sample positions. No device, no clock.
#pragma once

#include <cstdint>
#include <deque>
#include <span>

namespace console::synth {

inline constexpr int rate = 48000; // samples a second, mono, signed 16 bits
// -12 dBFS: loud enough to be heard as an alert, far from clipping anything downstream.
inline constexpr double level = 0.2512;
// Long enough that a start or a stop is not a click, short enough not to be heard as a swell.
inline constexpr int fade_frames = rate * 4 / 1000;
// The highest tone made; above it a square wave could not be drawn at this rate.
inline constexpr int highest_hertz = 20000;

// A square wave with its edges smoothed (PolyBLEP) so that no harmonic above half the sample rate
// folds back as a false tone, and every period lasts the same fraction of a sample.
class Square {
  public:
    // Starts or changes the tone. A change keeps the wave's phase, as the PC's timer does; a tone
    // after silence fades in. Zero or less fades out.
    void set_tone(int hertz);
    void render(std::span<std::int16_t> out);
    // Faded out completely and not about to fade in.
    bool silent() const { return gain_ == 0.0 && target_ == 0.0; }

  private:
    double next_value();

    double phase_ = 0.0;     // where in the period, 0 to 1: the first half is high
    double increment_ = 0.0; // phase per sample: frequency over sample rate
    double gain_ = 0.0;      // the fade, 0 to 1
    double target_ = 0.0;    // where the fade is heading
};

// Tones switched at sample positions given in advance: a change scheduled for frame N takes effect
// at the N-th sample rendered since the stream began, whatever the sizes of the rendered blocks; a
// stop is silent from frame N on, its fade out rendered before it. So a stop must be scheduled
// before frame N - fade_frames is rendered for the tone to last exactly up to it.
class ToneStream {
  public:
    // A position already rendered takes effect at the next sample. Positions must not decrease.
    void schedule(std::int64_t frame, int hertz);
    void render(std::span<std::int16_t> out);
    std::int64_t rendered() const { return rendered_; }
    // Nothing sounding and nothing scheduled.
    bool idle() const { return pending_.empty() && square_.silent(); }
    // How long the stream has been idle, in frames; 0 while it is not.
    std::int64_t idle_frames() const { return idle() ? rendered_ - quiet_since_ : 0; }

  private:
    struct Change {
        std::int64_t frame;
        int hertz;
    };
    Square square_;
    std::deque<Change> pending_;
    std::int64_t rendered_ = 0;
    std::int64_t quiet_since_ = 0; // end of the last block that still had sound in it
    std::int64_t last_change_ = 0; // the frame of the latest change scheduled
};

} // namespace console::synth
