// What the terminal's description says about it, kept apart because terminfo's header defines
// macros (columns, lines, ...) that clash with ordinary names.
#pragma once

#include <string>

#include "console/terminal/render.h"

namespace console {

struct TermInfo {
    bool known = false;        // TERM names a terminal the terminfo database describes
    bool can_position = false; // it can move the cursor anywhere
    bool bce = false;          // it claims background-colour erase
};

TermInfo look_up_terminal(int fd);

// How to drive the terminal on fd that TERM names, or why it cannot be driven.
struct TerminalDescription {
    Profile profile;
    std::string refusal; // empty when the terminal can be used
};

TerminalDescription describe_terminal(int fd, bool utf8);

} // namespace console
