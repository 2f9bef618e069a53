#include "console/terminal/terminfo.h"

#include <clocale>
#include <cstdlib>
#include <cwchar>

#include "console/terminal/terminfo_db.h"

namespace console {

TermInfo look_up_terminal()
{
    TermInfo info;
    const char* term = std::getenv("TERM");
    if (term == nullptr) return info;
    const auto entry = terminfo::find(term, terminfo::environment());
    // The terminal library refuses a generic type and a printing terminal alike.
    if (!entry || entry->generic || entry->hard_copy) return info;
    info.known = true;
    info.can_position = entry->cup.has_value();
    info.ecma48_motion = info.can_position && entry->cup->starts_with("\x1b[");
    info.bce = entry->bce;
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

TerminalDescription describe_terminal(bool utf8)
{
    const char* term = std::getenv("TERM");
    const char* colorterm = std::getenv("COLORTERM");
    const TermInfo info = term && *term ? look_up_terminal() : TermInfo{};
    TerminalDescription description = describe(term, info, utf8, colorterm ? colorterm : "");
    description.profile.ambiguous_wide = utf8 && ambiguous_is_wide();
    return description;
}

} // namespace console
