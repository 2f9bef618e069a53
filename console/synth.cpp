// The square wave and the stream of tones.
#include "console/synth.h"

#include <algorithm>

namespace console::synth {

namespace {

constexpr double fade_step = 1.0 / fade_frames;

// The correction that turns a jump of the naive square into a smooth step two samples wide,
// for a rising edge at phase 0; `t` is the phase, `dt` the phase increment of one sample.
double poly_blep(double t, double dt)
{
    if (t < dt) {
        const double x = t / dt;
        return x + x - x * x - 1.0;
    }
    if (t > 1.0 - dt) {
        const double x = (t - 1.0) / dt;
        return x * x + x + x + 1.0;
    }
    return 0.0;
}

// Rounded to the nearest, halves away from zero, as std::lround does, for a sample's range;
// without libm, which the program would load at every start for this alone. The fraction
// left by the truncation is exact.
std::int16_t rounded(double sample)
{
    const auto whole = static_cast<int>(sample);
    const double fraction = sample - whole;
    return static_cast<std::int16_t>(whole + (fraction >= 0.5) - (fraction <= -0.5));
}

double move_toward(double value, double target, double step)
{
    if (value < target) return std::min(target, value + step);
    return std::max(target, value - step);
}

} // namespace

void Square::set_tone(int hertz)
{
    if (hertz <= 0) {
        target_ = 0.0;
        return;
    }
    // From silence the wave starts at its rising edge, where the smoothed wave is zero.
    if (silent()) phase_ = 0.0;
    increment_ = static_cast<double>(std::min(hertz, highest_hertz)) / rate;
    target_ = 1.0;
}

double Square::next_value()
{
    // Where the falling edge is, half a period on; not wrapped by subtraction, which rounding
    // could make land on the other side of the edge from the rising one.
    const double falling = phase_ < 0.5 ? phase_ + 0.5 : phase_ - 0.5;
    const double value = (phase_ < 0.5 ? 1.0 : -1.0) + poly_blep(phase_, increment_) -
                         poly_blep(falling, increment_);
    phase_ += increment_;
    if (phase_ >= 1.0) phase_ -= 1.0;
    return value;
}

void Square::render(std::span<std::int16_t> out)
{
    for (auto& sample : out) {
        if (silent()) {
            sample = 0;
            continue;
        }
        const double value = next_value() * gain_ * level;
        sample = rounded(value * 32767.0);
        gain_ = move_toward(gain_, target_, fade_step);
    }
}

void ToneStream::schedule(std::int64_t frame, int hertz)
{
    // A tone lasts up to its stop: the fade out ends there. A tone shorter than two fades rises
    // for half of it and falls for the other half.
    if (hertz <= 0)
        frame = std::max(frame - fade_frames, last_change_ + (frame - last_change_) / 2);
    const auto earliest = pending_.empty() ? rendered_ : pending_.back().frame;
    frame = std::max(frame, earliest);
    pending_.push_back({frame, hertz});
    last_change_ = frame;
}

void ToneStream::render(std::span<std::int16_t> out)
{
    while (!out.empty()) {
        while (!pending_.empty() && pending_.front().frame <= rendered_) {
            square_.set_tone(pending_.front().hertz);
            pending_.pop_front();
        }
        auto length = static_cast<std::int64_t>(out.size());
        if (!pending_.empty()) length = std::min(length, pending_.front().frame - rendered_);
        const bool sounded = !square_.silent();
        const auto block = out.first(static_cast<std::size_t>(length));
        square_.render(block);
        rendered_ += length;
        if (sounded) quiet_since_ = rendered_;
        out = out.subspan(block.size());
    }
}

} // namespace console::synth
