// Bytes from a terminal to the PC's key codes. Pure: no I/O and no clock. The caller says
// whether more bytes may still arrive, which is how a lone Escape is told from the start of
// a sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace console::keys {

struct Options {
    std::uint8_t erase = 127; // the terminal's erase character (termios VERASE); gives 8
    bool utf8 = true;         // input is UTF-8; otherwise one byte is one character
};

struct Decoded {
    std::vector<std::uint8_t> codes; // as getch returns them: 0 then the scan code for keys
                                     // without a character
    std::size_t consumed = 0;        // bytes used; the rest is an unfinished sequence
};

Decoded decode(std::string_view bytes, bool more_may_follow, const Options& options = {});

} // namespace console::keys
