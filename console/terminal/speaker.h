// The PC speaker: a steady tone until told otherwise. sound() and nosound() never block.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "console/terminal/schedule.h"

namespace console {

class Speaker {
  public:
    virtual ~Speaker() = default;
    // Starts a tone of that frequency, replacing any tone already sounding.
    virtual void sound(int hertz) = 0;
    virtual void nosound() = 0;
    // Silences at once and releases the sound device; for every way out of the program.
    virtual void stop() { nosound(); }
};

// Rings the terminal bell once per alert: at the first tone after silence.
class BellSpeaker : public Speaker {
  public:
    explicit BellSpeaker(std::function<void()> ring) : ring_(std::move(ring)) {}
    void sound(int) override
    {
        if (!sounding_) ring_();
        sounding_ = true;
    }
    void nosound() override { sounding_ = false; }

  private:
    std::function<void()> ring_;
    bool sounding_ = false;
};

using SpeakerClock = playback::Clock;

struct AlsaOptions {
    std::string device = "default";
    // alsa-lib itself, loaded by the audio thread at the first tone; when it cannot be loaded,
    // the bell rings instead.
    std::string library = "libasound.so.2";
    // Stamps each call and paces the writes; must be monotonic and callable from any thread.
    std::function<SpeakerClock::time_point()> now = SpeakerClock::now;
    // Sees every block handed to the device, on the audio thread; for measuring.
    std::function<void(std::span<const std::int16_t>)> on_write;
};

// Tones through the sound system (ALSA's "default" reaches PipeWire, PulseAudio or a card).
// An audio thread of its own, asleep until the first tone, turns each call's time into a sample
// position, so a tone lasts exactly as long as the program waited between its calls and is heard
// `lead` after the call. The sound system is loaded and the device opened at the first tone; once
// a tone has faded out the device plays out what it holds and waits, halted, for the next one, and
// it is closed after a second of silence. When either fails the alerts fall back to the bell;
// ring() is only ever called from sound() or nosound(), on the caller's thread. sound(), nosound()
// and stop() are for one thread, the program's.
class AlsaSpeaker : public Speaker {
  public:
    // How far ahead of what is heard the audio thread writes: the latency of every tone.
    static constexpr std::chrono::milliseconds lead = playback::lead;
    // Silence after the last tone before the device is closed.
    static constexpr std::chrono::seconds linger = playback::linger;

    explicit AlsaSpeaker(std::function<void()> ring, AlsaOptions options = {});
    ~AlsaSpeaker() override;
    void sound(int hertz) override;
    void nosound() override;
    void stop() override;

  private:
    class Engine;
    void settle_bell();

    std::function<void()> ring_;
    std::unique_ptr<Engine> engine_;
    bool sounding_ = false;  // between a sound() after silence and the next nosound()
    bool bell_owed_ = false; // this alert has not been rung yet, in case the device fails
};

// The best speaker this machine offers; falls back to the bell through ring(). In a remote
// session the sound device is not where the user sits, so the bell is used from the start.
std::unique_ptr<Speaker> open_speaker(std::function<void()> ring);

} // namespace console
