// The smallest encoding of a screen change, as a yardstick for what the program sends.
//
// Given what the terminal shows (or nothing known) and what it should show, it builds an actual
// byte string: the characters that differ, the cursor moves between them, the colour changes,
// and blanks as erases where the terminal erases in the background colour (bce), as spaces
// where it cannot. Each choice is the shortest of the ways an xterm-like terminal offers: CUP,
// CHA, VPA, relative moves, CR, CR LF, index, rewriting a few cells that already show the right
// thing; SGR as the change from the pen in force or from a reset; ECH, EL, or spaces; and the
// whole page erased first in each of its common background colours, or not at all. Choices are
// made left to right, top to bottom, each with one step of look-ahead, so the result is a close
// upper bound of the true minimum, and always a real encoding: the benchmark plays it into an
// emulator to check that it yields the same screen.
#pragma once

#include <string>

#include "replay.h"

namespace bench {

// before == nullptr: nothing is known of the terminal: its content, colours or cursor.
std::string smallest_encoding(const Snapshot* before, const Snapshot& after, bool bce = true);

} // namespace bench
