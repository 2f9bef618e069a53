// The speaker's audio thread: what it shares with the program's thread, and what it does. It
// lives as long as the thread runs, so that a thread held inside the sound system can be left
// behind and outlive the speaker.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "console/playback.h"
#include "console/terminal/device_probe.h"
#include "console/terminal/events.h"
#include "console/terminal/sound_system.h"

namespace console {

class AudioThread {
  public:
    // Starts trying the device in a process of its own: on the program's thread, before any
    // other thread is started. The options hold a sound system.
    explicit AudioThread(SpeakerOptions options);

    // The thread itself: tries the device, then plays each stretch of calls until told to end.
    void run();

    // For the program's thread.
    // At an alert's first tone: whether the alert sounds through the device. One that faltered
    // in the last alert is tried afresh.
    bool takes_alert();
    // Stamps the call and hands it over; false when the device has failed, in this alert or
    // for good.
    bool post(int hertz);
    // Ends the thread's work and waits for it to say so, unless the sound system holds it (then
    // false, at once or within a second): see DeviceSpeaker::stop().
    bool end();
    SoundDevice device() const { return device_.load(); }
    // No thread could be started to run(): the device is not tried, the bell rings for good.
    void never_run();

  private:
    using Opened = std::optional<std::unique_ptr<playback::Pcm>>;

    void probe();
    Opened open();
    bool wait_for_end(playback::Clock::time_point give_up);
    std::optional<playback::Clock::time_point> wait_for_call();
    bool play(playback::Pcm& pcm, playback::Clock::time_point first);
    bool take_calls(std::vector<playback::Call>& calls, playback::Clock::time_point& now);
    void sleep_until(playback::Clock::time_point wake);
    void falter();
    void say_ended();

    const SpeakerOptions options_;
    bool loaded_ = false; // the sound system; the thread's alone

    std::mutex mutex_;     // over what follows, up to device_
    events::Wakeup woken_; // the audio thread's: a call, or the end
    events::Wakeup ended_; // the program's: the thread has ended
    std::vector<playback::Call> calls_;
    bool stopping_ = false;
    bool in_sound_system_ = false; // loading alsa-lib or opening the device: may never return
    playback::Clock::time_point sound_system_since_; // when it went in
    bool thread_ended_ = false;
    std::optional<DeviceProbe> probe_; // the child trying the device, until it is reaped
    std::atomic<SoundDevice> device_{SoundDevice::unknown};
};

} // namespace console
