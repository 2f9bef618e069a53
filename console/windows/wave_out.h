// The PC speaker's tones through winmm's waveOut: the shared square wave, written a lead ahead
// from a thread of its own by the same playback schedule as the terminal's speaker.
#pragma once

#include <memory>

namespace console::windows {

class Speaker {
  public:
    virtual ~Speaker() = default;
    virtual void sound(int hertz) = 0;
    virtual void nosound() = 0;
    // Silences at once and ends the thread, waiting a bounded time for a driver that hangs.
    virtual void stop() = 0;
};

// Starts the speaker's thread, which opens the device ahead of the first tone; where none opens,
// the system's default sound stands in for each alert.
std::unique_ptr<Speaker> open_speaker();

} // namespace console::windows
