// The PC speaker: a steady tone until told otherwise. sound() and nosound() never block, and
// say when the terminal's bell is to ring in place of the tone.
#pragma once

#include <memory>
#include <thread>

#include "console/terminal/sound_system.h"

namespace console {

// What the terminal does besides: nothing, or ring its bell now.
enum class Bell { quiet, ring };

class Speaker {
  public:
    virtual ~Speaker() = default;
    // Starts a tone of that frequency, replacing any tone already sounding.
    [[nodiscard]] virtual Bell sound(int hertz) = 0;
    [[nodiscard]] virtual Bell nosound() = 0;
    // Silences at once and releases the sound device; for every way out of the program.
    virtual void stop() { (void)nosound(); }
};

// The bell once per alert: at the first tone after silence.
class BellSpeaker : public Speaker {
  public:
    Bell sound(int) override
    {
        const bool starts = !sounding_;
        sounding_ = true;
        return starts ? Bell::ring : Bell::quiet;
    }
    Bell nosound() override
    {
        sounding_ = false;
        return Bell::quiet;
    }

  private:
    bool sounding_ = false;
};

class AudioThread;

// Tones through a sound system (sound_system.h; ALSA's "default" reaches PipeWire, PulseAudio or
// a card). An audio thread of its own turns each call's time into a sample position, so a tone
// lasts exactly as long as the program waited between its calls and is heard `playback::lead` after
// the call.
//
// As the speaker is made, a child process loads the sound system and opens and closes the device
// once, to know before the first alert whether there is one, while this process's memory holds
// none of it until the first tone: an alert sounds through the device only when it is known to
// work at the alert's start; otherwise (no sound system, no device, no answer yet from a sound
// server that is slow or hung, or no child or no thread to be had) the bell rings, at once. The
// audio thread sleeps until a tone; it loads the sound system at the first, opens the device at
// each and closes it after a second of silence. A
// device that fails to open later, or fails while an alert plays through it, gives that alert the
// bell at its next call; one that failed to open rings the bell from then on, one that failed while
// playing is tried afresh at the next alert. sound(), nosound() and stop() are for one thread,
// the program's; sound() and nosound() never wait on the sound system.
class DeviceSpeaker : public Speaker {
  public:
    // For the program's thread while it is the process's only thread (the child that tries the
    // device is forked here).
    explicit DeviceSpeaker(SpeakerOptions options = {});
    // As stop().
    ~DeviceSpeaker() override;
    DeviceSpeaker(const DeviceSpeaker&) = delete;
    DeviceSpeaker& operator=(const DeviceSpeaker&) = delete;
    Bell sound(int hertz) override;
    Bell nosound() override;
    // Silences, closes the device and ends the audio thread, joined. The wait is bounded: at most
    // a second from now, or from the start of an open the thread is in, so an open that has had
    // that long already (a hung sound server) is not waited for at all. A thread still held is
    // left to end on its own, and the bell rings from then on.
    void stop() override;

    using SoundDevice = console::SoundDevice;
    SoundDevice sound_device() const;

  private:
    void start();
    Bell settle_bell(bool posted);

    // None once a thread held in the sound system was left to end on its own.
    std::shared_ptr<AudioThread> audio_;
    std::thread thread_;     // the program's thread alone starts and joins it
    bool sounding_ = false;  // between a sound() after silence and the next nosound()
    bool by_device_ = false; // this alert sounds through the device, not the bell
};

// The best speaker this machine offers. In a remote session the sound device is not where the
// user sits, so the bell is used from the start.
std::unique_ptr<Speaker> open_speaker();

} // namespace console
