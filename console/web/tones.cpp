// The tones' samples for the page's AudioWorklet: the synth the terminal's speaker uses too (the
// square wave, the changes scheduled by sample), in a module of their own that the audio thread
// runs. When each change is due is the worklet's to say.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "console/synth.h"

namespace {

console::synth::ToneStream stream;
// One render quantum of WebAudio.
std::array<std::int16_t, 128> block;

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE std::int16_t* tones_block()
{
    return block.data();
}

EMSCRIPTEN_KEEPALIVE int tones_block_size()
{
    return static_cast<int>(block.size());
}

// A tone from that sample on, counted from the stream's start (0: silence).
EMSCRIPTEN_KEEPALIVE void tones_schedule(double frame, int hertz)
{
    stream.schedule(static_cast<std::int64_t>(frame), hertz);
}

// The next samples, into the block.
EMSCRIPTEN_KEEPALIVE void tones_render(int frames)
{
    stream.render(
        {block.data(), static_cast<std::size_t>(std::clamp(frames, 0, tones_block_size()))});
}

EMSCRIPTEN_KEEPALIVE double tones_rendered()
{
    return static_cast<double>(stream.rendered());
}

EMSCRIPTEN_KEEPALIVE double tones_idle_frames()
{
    return static_cast<double>(stream.idle_frames());
}
}
