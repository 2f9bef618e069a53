#include "console/terminal/terminfo.h"

#include <cstdlib>

// Last: its macros must not reach the headers above.
#include <term.h>

namespace console {

TermInfo look_up_terminal(int fd)
{
    TermInfo info;
    int error = 0;
    if (setupterm(nullptr, fd, &error) != 0) return info; // 0: OK
    info.known = true;
    const char* cup = tigetstr(const_cast<char*>("cup"));
    info.can_position = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    info.bce = tigetflag(const_cast<char*>("bce")) > 0;
    return info;
}

TerminalDescription describe_terminal(int fd, bool utf8)
{
    TerminalDescription description;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        description.refusal = "TERM is not set; cannot drive the terminal";
        return description;
    }
    const TermInfo info = look_up_terminal(fd);
    if (!info.known) {
        description.refusal = std::string("unknown terminal type \"") + term + "\"";
    } else if (!info.can_position) {
        description.refusal =
            std::string("the terminal \"") + term + "\" cannot position the cursor";
    } else {
        description.profile = profile_for(term, info.bce, utf8);
    }
    return description;
}

} // namespace console
