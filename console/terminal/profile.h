// What kind of terminal the program drives: everything the renderer does differently from one
// terminal to another (output.h), decided from TERM, COLORTERM, the terminal's description and
// the locale. Pure: terminfo.h looks the values up.
#pragma once

#include <string>
#include <string_view>

#include "console/output.h"

namespace console {

// A terminal's profile is what the renderer is told of its output.
using Profile = Output;

// The profile for a TERM value; terminfo_bce is what terminfo says of background-colour erase,
// colorterm the value of COLORTERM ("truecolor" or "24bit": the terminal shows 24-bit colour).
Profile profile_for(std::string_view term, bool terminfo_bce, bool utf8,
                    std::string_view colorterm = {});

// What the terminal's description (terminfo) says about it.
struct TermInfo {
    bool known = false;         // TERM names a terminal the terminfo database describes
    bool can_position = false;  // it can move the cursor anywhere
    bool ecma48_motion = false; // it moves the cursor with ESC [ ... H, as the renderer does
    bool bce = false;           // it claims background-colour erase
};

// How to drive the terminal that TERM names, or why it cannot be driven.
struct TerminalDescription {
    Profile profile;
    std::string refusal; // empty when the terminal can be used
};

// A TERM the database does not know is taken as an xterm-like without background-colour
// erase: most terminals are, and their entries are missing on most machines reached by SSH.
// Refused: no TERM (term null or empty), a TERM with control characters (no terminal is named
// so), "dumb", and a terminal whose entry says it cannot place the cursor, or places it other
// than by ECMA-48 sequences (vt52).
TerminalDescription describe(const char* term, const TermInfo& info, bool utf8,
                             std::string_view colorterm);

// A locale (its LC_CTYPE name) for Chinese, Japanese or Korean text, where terminals draw
// characters of ambiguous width two columns wide.
bool east_asian_locale(std::string_view locale_name);

// Text from the environment made safe to print: control characters and bytes beyond ASCII
// as \e, \n, \xNN, so that none of them acts on the user's terminal.
std::string shown_escaped(std::string_view text);

} // namespace console
