// What the terminal's description says about it: the entry TERM names, as the system's terminal
// library finds and reads it (setupterm), and from that and the environment, how to drive the
// terminal.
#pragma once

#include "console/terminal/character_set.h"
#include "console/terminal/profile.h"

namespace console {

// The entry for TERM, wherever the terminal library looks (TERMINFO, ~/.terminfo,
// TERMINFO_DIRS, the system's folders or its hashed database, in the library's own order).
TermInfo look_up_terminal();

// How to drive the terminal that TERM names in the user's locale (profile.h's describe() on
// what TERM, COLORTERM and terminfo say), or why it cannot be driven. Glyphs of ambiguous width are
// taken as wide in an East Asian locale, or where the C library says so.
TerminalDescription describe_terminal(const CharacterLocale& locale);

} // namespace console
