#include "console/terminal/terminfo.h"

#include <unistd.h>

#include <cstdlib>
#include <cwchar>
#include <string_view>

// Last: the terminal library's headers define a macro for every capability's long name.
#include <curses.h>
#include <term.h>

namespace console {

namespace {

// The capabilities' names as writable strings: some systems' curses declare the lookups to
// take char*.
char cup_name[] = "cup";
char bce_name[] = "bce";

} // namespace

TermInfo look_up_terminal()
{
    TermInfo info;
    const char* term = std::getenv("TERM");
    if (term == nullptr) return info;
    int found = 0;
    // The library refuses a generic type and a printing terminal alike (ERR); with somewhere to
    // put its verdict, it prints nothing. It has loaded such an entry all the same.
    if (::setupterm(const_cast<char*>(term), STDOUT_FILENO, &found) != OK) {
        if (cur_term != nullptr) ::del_curterm(cur_term);
        return info;
    }
    const char* cup = ::tigetstr(cup_name);
    // Absent or cancelled: null; (char*)-1 would say it is no string capability.
    const bool has_cup = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    info.known = true;
    info.can_position = has_cup;
    info.ecma48_motion = has_cup && std::string_view(cup).starts_with("\x1b[");
    info.bce = ::tigetflag(bce_name) > 0;
    // Nothing of the entry is needed any more.
    ::del_curterm(cur_term);
    return info;
}

namespace {

// The character type's locale, or the C library's own word on box drawing's width (other C
// libraries than glibc give 2 in East Asian locales; glibc gives 1 in every locale).
bool ambiguous_is_wide(const std::string& locale_name)
{
    return east_asian_locale(locale_name) || ::wcwidth(0x2500) == 2;
}

} // namespace

TerminalDescription describe_terminal(const CharacterLocale& locale)
{
    const bool utf8 = locale.utf8;
    const char* term = std::getenv("TERM");
    const char* colorterm = std::getenv("COLORTERM");
    const TermInfo info = term && *term ? look_up_terminal() : TermInfo{};
    TerminalDescription description = describe(term, info, utf8, colorterm ? colorterm : "");
    description.profile.ambiguous_wide = utf8 && ambiguous_is_wide(locale.name);
    return description;
}

} // namespace console
