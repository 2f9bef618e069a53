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
    // alsa-lib itself, loaded by the audio thread as it starts; when it cannot be loaded, the
    // bell rings instead.
    std::string library = "libasound.so.2";
    // Stamps each call and paces the writes; must be monotonic and callable from any thread.
    std::function<SpeakerClock::time_point()> now = SpeakerClock::now;
    // Sees every block handed to the device, on the audio thread; for measuring.
    std::function<void(std::span<const std::int16_t>)> on_write;
};

// Tones through the sound system (ALSA's "default" reaches PipeWire, PulseAudio or a card).
// An audio thread of its own turns each call's time into a sample position, so a tone lasts
// exactly as long as the program waited between its calls and is heard `lead` after the call.
//
// As it starts, the thread loads the sound system and opens and closes the device once, to know
// before the first alert whether there is one: an alert sounds through the device only when it is
// known to work at the alert's start; otherwise (no sound system, no device, or no answer yet from
// a sound server that is slow or hung) the bell rings, at once. After that the thread sleeps until
// a tone; the device is opened at the tone and closed after a second of silence. ring() is only
// ever called from sound() or nosound(), on the caller's thread. sound(), nosound() and stop() are
// for one thread, the program's; sound() and nosound() never wait on the sound system.
class AlsaSpeaker : public Speaker {
  public:
    // How far ahead of what is heard the audio thread writes: the latency of every tone.
    static constexpr std::chrono::milliseconds lead = playback::lead;
    // Silence after the last tone before the device is closed.
    static constexpr std::chrono::seconds linger = playback::linger;

    explicit AlsaSpeaker(std::function<void()> ring, AlsaOptions options = {});
    // As stop().
    ~AlsaSpeaker() override;
    void sound(int hertz) override;
    void nosound() override;
    // Silences, closes the device and ends the audio thread, joined. The wait is bounded: at most
    // a second from now, or from the start of an open the thread is in, so an open that has had
    // that long already (a hung sound server) is not waited for at all. A thread still held is
    // left to end on its own, and the bell rings from then on.
    void stop() override;

    // Whether the device works, as far as the audio thread knows yet.
    enum class SoundDevice { unknown, works, fails };
    SoundDevice sound_device() const;

  private:
    class Engine;
    void settle_bell();

    std::function<void()> ring_;
    std::unique_ptr<Engine> engine_;
    bool sounding_ = false;  // between a sound() after silence and the next nosound()
    bool by_device_ = false; // this alert sounds through the device, not the bell
    bool bell_owed_ = false; // this alert has not been rung yet, in case the device fails
};

// The best speaker this machine offers; falls back to the bell through ring(). In a remote
// session the sound device is not where the user sits, so the bell is used from the start.
std::unique_ptr<Speaker> open_speaker(std::function<void()> ring);

} // namespace console
