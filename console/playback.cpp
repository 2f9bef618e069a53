// The playback: the position of every call, and what is written when.
#include "console/playback.h"

#include <algorithm>

namespace console::playback {

namespace {

using std::chrono::nanoseconds;

constexpr std::int64_t per_second = 1'000'000'000;
constexpr std::int64_t lead_frames = synth::rate * lead.count() / 1000;
constexpr std::int64_t linger_frames = synth::rate * linger.count();
// How often the PCM is topped up while a tone sounds.
constexpr std::int64_t step_frames = synth::rate / 100;
// A change of tone is written up to the moment of its call at once, and its first millisecond
// this soon after, rather than a whole step later.
constexpr std::int64_t follow_up_frames = synth::rate / 1000;
// A PCM that says it holds more than this has stalled; what it holds is not waited for.
constexpr std::int64_t most_queued_frames = 4 * lead_frames;
constexpr std::int64_t block_frames = 4096;
// The stream is written this far behind the calls, so that a stop is always known before its fade
// out must begin: the fade ends at the stop rather than starting at it. Taken from the lead.
constexpr std::int64_t hold_back_frames = synth::fade_frames;

} // namespace

namespace {

// a = q * b + r with 0 <= r < b, for b > 0: the quotient rounded down, whatever the sign of a.
struct Division {
    std::int64_t quotient, remainder;
};

Division divide(std::int64_t a, std::int64_t b)
{
    Division d{a / b, a % b};
    if (d.remainder < 0) {
        --d.quotient;
        d.remainder += b;
    }
    return d;
}

} // namespace

// Whole seconds and the rest apart, so that no product outgrows 64 bits however long the span:
// nanoseconds times the rate would after 53 hours.
std::int64_t frames_in(Clock::duration span)
{
    const auto [seconds, ns] =
        divide(std::chrono::duration_cast<nanoseconds>(span).count(), per_second);
    return seconds * synth::rate + ns * synth::rate / per_second;
}

Clock::duration time_of(std::int64_t frames)
{
    const auto [seconds, rest] = divide(frames, synth::rate);
    const auto ns = seconds * per_second + (rest * per_second + synth::rate - 1) / synth::rate;
    return std::chrono::duration_cast<Clock::duration>(nanoseconds{ns});
}

Playback::Playback(Clock::time_point opened, Clock::time_point first_call) : block_(block_frames)
{
    begin(opened, first_call);
}

Step Playback::step(Pcm& pcm, std::span<const Call> calls, Clock::time_point now, const Tap& tap)
{
    if (!calls.empty() && halted_) {
        if (!pcm.resume()) return {Step::Then::failed, now};
        // Halted, the stream is silent: its positions start afresh, as at the open.
        stream_ = synth::ToneStream{};
        latest_change_ = 0;
        begin(now, calls.front().at);
    }
    for (const auto& call : calls)
        add(call);
    if (!play(pcm, now, tap)) return {Step::Then::failed, now};
    if (finished(now)) return {Step::Then::finished, now};
    return {Step::Then::wait, next_wake(now)};
}

// The PCM starts playing at `at` with what is written next. The call lands `lead` into what is
// written, or at once when the PCM has come too late for that.
void Playback::begin(Clock::time_point at, Clock::time_point first_call)
{
    anchor_ = {at, stream_.rendered()};
    base_ = std::min(settled_base(), first_call - time_of(stream_.rendered()));
    halted_ = false;
}

void Playback::add(const Call& call)
{
    latest_change_ = std::max(frame_at(call.at), stream_.rendered());
    stream_.schedule(latest_change_, call.hertz);
}

// Writes what is due by `now` while anything sounds, then lets the PCM play out; false when the
// PCM has failed.
bool Playback::play(Pcm& pcm, Clock::time_point now, const Tap& tap)
{
    if (!stream_.idle()) {
        linger_end_.reset();
        if (!write_due(pcm, now, tap)) return false;
    }
    if (!stream_.idle()) return true;
    if (!linger_end_) play_out(pcm, now);
    if (!halted_ && now >= played_out_) {
        pcm.halt();
        halted_ = true;
    }
    return true;
}

// When to look again: a step on while a tone sounds (sooner after a change); then when the PCM
// has played out, and when the linger ends.
Clock::time_point Playback::next_wake(Clock::time_point now) const
{
    if (linger_end_) return halted_ ? *linger_end_ : played_out_;
    auto frame = stream_.rendered() + step_frames;
    if (latest_change_ + follow_up_frames > stream_.rendered())
        frame = std::min(frame, latest_change_ + follow_up_frames);
    const auto wake = base_ + time_of(frame + hold_back_frames);
    return wake > now ? wake : now + time_of(step_frames);
}

// The base at which the PCM holds exactly `lead` of sound.
Clock::time_point Playback::settled_base() const
{
    return anchor_.at - time_of(anchor_.frame) - lead;
}

bool Playback::write_due(Pcm& pcm, Clock::time_point now, const Tap& tap)
{
    std::int64_t due = frame_at(now) - hold_back_frames - stream_.rendered();
    while (due > 0) {
        const auto room = pcm.room();
        if (room < 0) return false;
        if (pcm.restarted()) {
            // It ran dry and started over: what should have been heard meanwhile is skipped,
            // so that the sound goes on in step with the program instead of late.
            due -= skip(due - lead_frames);
            anchor_ = {now, stream_.rendered()};
        }
        if (room == 0) break;
        const auto count = std::min({due, room, block_frames});
        const auto block = std::span(block_).first(static_cast<std::size_t>(count));
        stream_.render(block);
        if (!pcm.write(block)) return false;
        if (pcm.restarted()) anchor_ = {now, stream_.rendered() - count};
        if (tap) tap(block);
        due -= count;
    }
    // A PCM that takes nothing (a stalled sound server) must not hold the stream back: the
    // alert still ends on time, and the PCM is still closed after it.
    skip(due - lead_frames);
    return true;
}

// The fade-out has been handed over: no more silence is written, the PCM is left to play what it
// holds, and the linger runs from the end of the sound.
void Playback::play_out(Pcm& pcm, Clock::time_point now)
{
    const auto quiet_since = stream_.rendered() - stream_.idle_frames();
    linger_end_ = base_ + time_of(quiet_since + linger_frames);
    played_out_ = now + time_of(std::min(pcm.queued(), most_queued_frames));
}

// Renders that many frames, if any, for nobody; returns how many.
std::int64_t Playback::skip(std::int64_t frames)
{
    for (auto left = frames; left > 0;) {
        const auto count = std::min(left, block_frames);
        stream_.render(std::span(block_).first(static_cast<std::size_t>(count)));
        left -= count;
    }
    return std::max<std::int64_t>(frames, 0);
}

} // namespace console::playback
