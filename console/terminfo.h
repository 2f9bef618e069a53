// What the terminal's description says about it, kept apart because terminfo's header defines
// macros (columns, lines, ...) that clash with ordinary names.
#pragma once

namespace console {

struct TermInfo {
    bool known = false;        // TERM names a terminal the terminfo database describes
    bool can_position = false; // it can move the cursor anywhere
    bool bce = false;          // it claims background-colour erase
};

TermInfo look_up_terminal(int fd);

} // namespace console
