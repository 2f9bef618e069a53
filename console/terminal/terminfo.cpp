#include "console/terminal/terminfo.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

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
    info.ecma48_motion = info.can_position && std::strncmp(cup, "\x1b[", 2) == 0;
    info.bce = tigetflag(const_cast<char*>("bce")) > 0;
    return info;
}

namespace {

// The character type's locale, as the program has set it, or the C library's own word on
// box drawing's width (other C libraries than glibc give 2 in East Asian locales).
bool ambiguous_is_wide()
{
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return (name && east_asian_locale(name)) || ::wcwidth(0x2500) == 2;
}

} // namespace

TerminalDescription describe_terminal(int fd, bool utf8)
{
    const char* term = std::getenv("TERM");
    const char* colorterm = std::getenv("COLORTERM");
    const TermInfo info = term && *term ? look_up_terminal(fd) : TermInfo{};
    TerminalDescription description = describe(term, info, utf8, colorterm ? colorterm : "");
    description.profile.ambiguous_wide = utf8 && ambiguous_is_wide();
    return description;
}

} // namespace console
