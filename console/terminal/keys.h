// Bytes from a terminal to the PC's key codes. Pure: no I/O and no clock. The caller says
// whether more bytes may still arrive, which is how a lone Escape is told from the start of
// a sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/pc_keys.h"

namespace console::keys {

struct Options {
    std::uint8_t erase = 127; // the terminal's erase character (termios VERASE); gives 8
    bool utf8 = true;         // input is UTF-8; otherwise one byte is one character
};

// Where a call stopped inside a sequence that is no key and is dropped as it arrives (a
// string such as a colour reply, or a control sequence too long to be a key), so that the
// caller holds none of its bytes however long it is. The caller hands it to the next call;
// a call told that no more bytes follow ends it, the sequence taken as cut short.
enum class Skipping : std::uint8_t {
    nothing,
    control_sequence, // up to its final byte
    string,           // up to BEL or ST (ESC \, or the 8-bit ST)
};

using Codes = pc_keys::Codes;

struct Decoded {
    Codes codes;
    std::size_t consumed = 0;              // bytes used; the rest is an unfinished sequence
    Skipping skipping = Skipping::nothing; // for the next call
};

Decoded decode(std::string_view bytes, bool more_may_follow, const Options& options = {},
               Skipping skipping = Skipping::nothing);

} // namespace console::keys
