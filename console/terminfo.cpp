/*
 * Looks up the terminal in terminfo and reduces its answers to flags.
 */
#include "console/terminfo.h"

#include <term.h>

namespace console {

TermInfo look_up_terminal(int fd)
{
    TermInfo info;
    int error = 0;
    if (setupterm(nullptr, fd, &error) != 0) return info; // 0: OK
    info.known = true;
    const char* cup = tigetstr(const_cast<char*>("cup"));
    // Null means absent or cancelled; -1 means not a string capability.
    info.can_position = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    info.bce = tigetflag(const_cast<char*>("bce")) > 0;
    return info;
}

} // namespace console
