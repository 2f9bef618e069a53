#include "console/terminal/profile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace console {

namespace {

// Each member's default is what an xterm-like does; a kind names only where it differs.
struct TerminalKind {
    std::string_view prefix;
    Profile::Colours colours = Profile::Colours::xterm;
    bool bce_trusted = true;  // false: terminfo may claim it, but erasing uses default colours
    bool rgb_if_told = true;  // COLORTERM's word on 24-bit colour is taken
    bool alt_mode = true;     // understands xterm's mode that sends Alt as an ESC prefix (1036)
    bool size_request = true; // honours the request to resize the window
};

// Matched by prefix of TERM, first match wins. Every xterm-like shows 16 colours whatever its
// terminfo says, and takes DECSCUSR for the cursor's shape (the Linux console has its own
// request). tmux and kitty do not erase in the background colour. tmux and screen keep their
// own rules for 24-bit colour and send Alt as ESC already. Any other TERM is an xterm-like.
constexpr std::array<TerminalKind, 7> kinds{{
    {.prefix = "linux",
     .colours = Profile::Colours::linux_console,
     .rgb_if_told = false,
     .alt_mode = false,
     .size_request = false},
    {.prefix = "xterm-kitty", .bce_trusted = false},
    {.prefix = "xterm"},
    {.prefix = "rxvt"},
    {.prefix = "tmux",
     .bce_trusted = false,
     .rgb_if_told = false,
     .alt_mode = false,
     .size_request = false},
    {.prefix = "screen",
     .bce_trusted = false,
     .rgb_if_told = false,
     .alt_mode = false,
     .size_request = false},
    {.prefix = "", .size_request = false},
}};

// DECSCUSR 3: blinking underline, the PC's cursor; 0: the terminal's default shape.
constexpr std::string_view underline_cursor = "\x1b[3 q", default_cursor = "\x1b[0 q";
// The Linux console's own request: an underline, and its default back.
constexpr std::string_view linux_underline_cursor = "\x1b[?2c", linux_default_cursor = "\x1b[?0c";

constexpr bool said_24_bit(std::string_view colorterm)
{
    return colorterm == "truecolor" || colorterm == "24bit";
}

} // namespace

Profile profile_for(std::string_view term, bool terminfo_bce, bool utf8, std::string_view colorterm)
{
    const auto kind = std::find_if(kinds.begin(), kinds.end(), [term](const TerminalKind& k) {
        return term.substr(0, k.prefix.size()) == k.prefix;
    });
    Profile p;
    p.colours = kind->rgb_if_told && said_24_bit(colorterm) ? Profile::Colours::rgb : kind->colours;
    p.bce = terminfo_bce && kind->bce_trusted;
    p.utf8 = utf8;
    const bool linux = kind->colours == Profile::Colours::linux_console;
    p.cursor_on = linux ? linux_underline_cursor : underline_cursor;
    p.cursor_off = linux ? linux_default_cursor : default_cursor;
    p.size_request = kind->size_request;
    p.alt_as_escape = kind->alt_mode;
    return p;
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
    if (std::any_of(term_text.begin(), term_text.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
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

} // namespace console
