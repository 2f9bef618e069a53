// What the terminal's description says about it, kept apart because terminfo's header defines
// macros (columns, lines, ...) that clash with ordinary names.
#pragma once

#include <string>
#include <string_view>

#include "console/terminal/render.h"

namespace console {

struct TermInfo {
    bool known = false;         // TERM names a terminal the terminfo database describes
    bool can_position = false;  // it can move the cursor anywhere
    bool ecma48_motion = false; // it moves the cursor with ESC [ ... H, as the renderer does
    bool bce = false;           // it claims background-colour erase
};

TermInfo look_up_terminal(int fd);

// How to drive the terminal on fd that TERM names, or why it cannot be driven.
struct TerminalDescription {
    Profile profile;
    std::string refusal; // empty when the terminal can be used
};

// A TERM the database does not know is taken as an xterm-like without background-colour
// erase: most terminals are, and their entries are missing on most machines reached by SSH.
// Glyphs of ambiguous width are taken as wide in an East Asian locale, or where the C library
// says so. Refused: no TERM, a TERM with control characters (no terminal is named so), "dumb", and
// a terminal whose entry says it cannot place the cursor, or places it other than by ECMA-48
// sequences (vt52).
TerminalDescription describe_terminal(int fd, bool utf8);

// The same decision on given values, for the tests: term may be null (unset).
TerminalDescription describe(const char* term, const TermInfo& info, bool utf8,
                             std::string_view colorterm);

// A locale (its LC_CTYPE name) for Chinese, Japanese or Korean text, where terminals draw
// characters of ambiguous width two columns wide.
bool east_asian_locale(std::string_view locale_name);

// Text from the environment made safe to print: control characters and bytes beyond ASCII
// as \e, \n, \xNN, so that none of them acts on the user's terminal.
std::string shown_escaped(std::string_view text);

} // namespace console
