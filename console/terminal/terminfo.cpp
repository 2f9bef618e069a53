#include "console/terminal/terminfo.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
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

std::string shown_escaped(std::string_view text)
{
    std::string shown;
    for (unsigned char c : text) {
        if (c == 0x1b) {
            shown += "\\e";
        } else if (c == '\\') {
            shown += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            shown += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        }
    }
    return shown;
}

TerminalDescription describe(const char* term, const TermInfo& info, bool utf8,
                             std::string_view colorterm)
{
    TerminalDescription description;
    if (term == nullptr || *term == '\0') {
        description.refusal = "TERM is not set; cannot drive the terminal";
        return description;
    }
    // Built by append: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
    const std::string shown = std::string("\"").append(shown_escaped(term)).append("\"");
    const std::string name = std::string("the terminal ").append(shown);
    const std::string_view term_text = term;
    if (std::ranges::any_of(term_text, [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
        description.refusal = std::string("TERM ").append(shown).append(" is no terminal's name");
    } else if (std::strcmp(term, "dumb") == 0 || (info.known && !info.can_position)) {
        description.refusal = name + " cannot position the cursor";
    } else if (info.known && !info.ecma48_motion) {
        description.refusal = name + " does not move the cursor by ECMA-48 sequences";
    } else {
        description.profile = profile_for(term, info.known && info.bce, utf8, colorterm);
    }
    return description;
}

bool east_asian_locale(std::string_view locale_name)
{
    for (std::string_view language : {"ja", "ko", "zh"}) {
        if (locale_name.substr(0, 2) == language &&
            (locale_name.size() == 2 || locale_name[2] == '_' || locale_name[2] == '.'))
            return true;
    }
    return false;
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
