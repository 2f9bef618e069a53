// The PC's character set, code page 437, against Unicode.
#pragma once

#include <cstdint>

namespace console::cp437 {

// The glyph the PC shows for a code, the pictures of 0-31 and 127 included (0 shows blank).
char32_t to_unicode(std::uint8_t code);
// The code of a Unicode character, or -1 where code page 437 has none.
int from_unicode(char32_t character);
// The code a typed character gives: its own, or '?' where code page 437 has none.
std::uint8_t typed_code(char32_t character);
// A printable ASCII character standing in for a code, for terminals without UTF-8.
char ascii_standin(std::uint8_t code);
// Whether the glyph for a code is of East Asian ambiguous width (Unicode's EastAsianWidth: A),
// drawn two columns wide by terminals set for East Asian text.
bool ambiguous_width(std::uint8_t code);

} // namespace console::cp437
