#include "console/terminal/terminfo.h"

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

// The character type's locale, or the C library's own word on box drawing's width (other C
// libraries than glibc give 2 in East Asian locales; glibc gives 1 in every locale, also the C
// locale the program keeps where it did not need setlocale).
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
