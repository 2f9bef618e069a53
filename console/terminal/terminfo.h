// What the terminal's description says about it, kept apart because terminfo's header defines
// macros (columns, lines, ...) that clash with ordinary names.
#pragma once

#include "console/terminal/profile.h"

namespace console {

TermInfo look_up_terminal(int fd);

// How to drive the terminal on fd that TERM names (profile.h's describe() on what TERM,
// COLORTERM and terminfo say), or why it cannot be driven. Glyphs of ambiguous width are taken
// as wide in an East Asian locale, or where the C library says so.
TerminalDescription describe_terminal(int fd, bool utf8);

} // namespace console
