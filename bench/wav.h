// The alert as it reached the sound device: a WAV captured through ALSA's file plugin, and the
// lengths of its tones in samples.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Wav {
    int rate = 0;
    std::vector<std::int16_t> samples; // the first channel
};

// A 16-bit PCM WAV file; nothing when it is missing or of another kind.
std::optional<Wav> read_wav(const std::string& path);

// One stretch of a steady tone, from where it starts to where the next tone (or the silence)
// takes over, in samples; the frequency from its zero crossings.
struct Tone {
    double start = 0, length = 0;
    double hertz = 0;
};

// The tones of a square wave that changes pitch without a break in its phase, fades in from where
// it starts and has faded out where it stops. A change of pitch is placed where the two periods
// meet, found from the zero crossings on either side with a fraction of a sample of precision.
std::vector<Tone> tones_in(const std::vector<std::int16_t>& samples, int rate);

} // namespace bench
