// The sound system under the speaker: what the audio thread plays an alert through. ALSA is
// one (alsa.h); another system's sound (CoreAudio, sndio, OSS) is another implementation of this
// interface, and nothing above it changes. A build without any has none, and the alert is the
// terminal's bell.
#pragma once

#include <functional>
#include <memory>

#include "console/playback.h"

namespace console {

class SoundSystem {
  public:
    virtual ~SoundSystem() = default;
    // Loads the system's library; false when it cannot be. May take long, or never return (a
    // sound server that does not answer): only the audio thread, or the child that tries the
    // device, calls it.
    virtual bool load() = 0;
    // After load(): the device as a playback PCM (48 kHz mono S16, never blocking the thread
    // that writes to it); none when it cannot be opened. The same may hold as for load().
    virtual std::unique_ptr<playback::Pcm> open() = 0;
    // Lets go of what the system keeps between opens; no PCM is open or opening.
    virtual void release() = 0;
};

// This build's sound system, with the system's own default device; none where it has none.
std::shared_ptr<SoundSystem> default_sound_system();

// Whether the sound device works, as far as the speaker's audio thread knows yet. One that
// faltered failed while an alert played through it: the bell for the rest of that alert, and
// the device tried afresh at the next.
enum class SoundDevice { unknown, works, faltered, fails };

// What the speaker plays through, and how it keeps time.
struct SpeakerOptions {
    // None: the bell rings for every alert.
    std::shared_ptr<SoundSystem> system = default_sound_system();
    // Stamps each call and paces the writes; must be monotonic and callable from any thread.
    std::function<playback::Clock::time_point()> now = playback::Clock::now;
    // Called on the audio thread.
    playback::Tap tap;
};

} // namespace console
