// ALSA as the speaker's sound system: alsa-lib loaded at run time rather than linked, and a
// playback PCM opened through it.
#pragma once

#include <memory>
#include <string>

#include "console/terminal/sound_system.h"

namespace console {

// alsa-lib from that file, loaded at the first load() and kept loaded for the rest of the
// program, as a library linked in would be; the PCM of that name ("default" reaches PipeWire,
// PulseAudio or a card).
std::shared_ptr<SoundSystem> alsa_sound_system(std::string library = "libasound.so.2",
                                               std::string device = "default");

} // namespace console
