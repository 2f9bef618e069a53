// What the terminal's description says about it: the entry TERM names in the terminfo database
// (terminfo_db.h reads it), and from that and the environment, how to drive the terminal.
#pragma once

#include "console/terminal/character_locale.h"
#include "console/terminal/profile.h"

namespace console {

// The entry for TERM, found where the terminal library would find it.
TermInfo look_up_terminal();

// How to drive the terminal that TERM names in the user's locale (profile.h's describe() on
// what TERM, COLORTERM and terminfo say), or why it cannot be driven. Glyphs of ambiguous width are
// taken as wide in an East Asian locale, or where the C library says so.
TerminalDescription describe_terminal(const CharacterLocale& locale);

} // namespace console
