// alsa-lib, loaded at run time rather than linked, and a playback PCM opened through it.
#pragma once

#include <memory>
#include <string>

#include "console/playback.h"

namespace console {

// alsa-lib's functions as loaded; the library stays loaded for the rest of the program, as a
// library linked in would.
struct AlsaLibrary;

// The library and every function the speaker calls, or nothing.
std::shared_ptr<const AlsaLibrary> load_alsa(const std::string& file);

// Frees alsa-lib's cache of its configuration, which it keeps otherwise to the end of the
// process; it is read again by the next open. For when no PCM is open and none is opening.
void release_alsa_config(const AlsaLibrary& alsa);

// The named PCM, 48 kHz mono S16, non-blocking; nothing when it cannot be opened.
std::unique_ptr<playback::Pcm> open_alsa_pcm(const AlsaLibrary& alsa, const std::string& name);

} // namespace console
