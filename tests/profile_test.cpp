// What the program makes of the terminal it is given: which it drives, how it names one it
// cannot drive, and what it takes each kind of terminal to do.
#include <gtest/gtest.h>

#include "console/terminal/profile.h"

using console::describe;
using console::Profile;
using console::TermInfo;

namespace {

// With empty braces every flag is false, as for a terminal with no description. The name then
// decides alone: "xterm-kitty" is driven with this value, "dumb" is refused.
constexpr TermInfo unknown{};
constexpr TermInfo xterm_like{true, true, true, true};
constexpr TermInfo no_cup{true, false, false, false};
// Differs from no_cup only in the second flag, and the refusal expected for it changes from having
// no cursor positioning to having one that is not ECMA-48.
constexpr TermInfo vt52_like{true, true, false, false};

TEST(TerminalDescription, WhichTerminalsAreDrivenAndWhichRefused)
{
    struct Case {
        const char* what;
        const char* term;
        TermInfo info;
        const char* refusal; // "" when driven
    };
    // The last row pairs a good description with a bad name, so the check of the name has to win
    // over what the description allows. The row before it also holds a backslash, which must come
    // out doubled to stay distinct from the escapes written around it.
    const Case cases[] = {
        {"a known xterm", "xterm-256color", xterm_like, ""},
        {"an unknown terminal is an xterm-like", "xterm-kitty", unknown, ""},
        {"unknown, any name", "no-such-terminal", unknown, ""},
        {"unset", nullptr, unknown, "TERM is not set; cannot drive the terminal"},
        {"empty", "", unknown, "TERM is not set; cannot drive the terminal"},
        {"dumb, unknown", "dumb", unknown, "the terminal \"dumb\" cannot position the cursor"},
        {"dumb, described", "dumb", no_cup, "the terminal \"dumb\" cannot position the cursor"},
        {"no cursor motion", "glasstty", no_cup,
         "the terminal \"glasstty\" cannot position the cursor"},
        {"cursor motion not ECMA-48", "vt52", vt52_like,
         "the terminal \"vt52\" does not move the cursor by ECMA-48 sequences"},
        {"control characters shown escaped", "\x1b[31m\x07\\", unknown,
         "TERM \"\\e[31m\\x07\\\\\" is no terminal's name"},
        {"a clear-screen in TERM", "xterm\x1b[2J", xterm_like,
         "TERM \"xterm\\e[2J\" is no terminal's name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(c.term, c.info, true, "").refusal, c.refusal);
    }
}

TEST(TerminalDescription, AnUnknownTerminalHasNoBackgroundColourErase)
{
    const Profile unknown_terminal = describe("alacritty", unknown, true, "").profile;
    EXPECT_FALSE(unknown_terminal.bce);
    EXPECT_EQ(unknown_terminal.colours, Profile::Colours::xterm);
    // This is the DECSCUSR sequence for a blinking underline cursor, expected even when nothing is
    // known about the terminal.
    EXPECT_EQ(unknown_terminal.cursor_on, "\x1b[3 q");
    // The counterpart of the first check: a full description turns the erase on, so the false
    // above comes from the missing description.
    EXPECT_TRUE(describe("xterm-256color", xterm_like, true, "").profile.bce);
    EXPECT_EQ(describe("alacritty", unknown, true, "truecolor").profile.colours,
              Profile::Colours::rgb);
}

TEST(TerminalDescription, EastAsianLocalesDrawAmbiguousWidthWide)
{
    // The bare "ja" shows that neither a territory nor a codeset is needed for a match.
    for (const char* name :
         {"ja_JP.UTF-8", "ja_JP.utf8", "zh_CN.UTF-8", "zh_TW.UTF-8", "ko_KR.UTF-8", "ja"})
        EXPECT_TRUE(console::east_asian_locale(name)) << name;
    // "jam_JM" starts with the letters "ja" but is another language, so comparing only the first
    // two letters would fail here.
    for (const char* name : {"C.UTF-8", "C", "POSIX", "de_DE.UTF-8", "en_US.UTF-8", "jam_JM"})
        EXPECT_FALSE(console::east_asian_locale(name)) << name;
}

TEST(TerminalDescription, EnvironmentTextShownEscaped)
{
    EXPECT_EQ(console::shown_escaped("xterm"), "xterm");
    EXPECT_EQ(console::shown_escaped("\x1b[2J"), "\\e[2J");
    // Newline becomes \x0a and the "b" after it is the plain letter, so two hex digits are always
    // written. The byte 0x9b is negative where char is signed; it must still give \x9b, not a
    // sign-extended value.
    EXPECT_EQ(console::shown_escaped("a\nb\x7f\x9b"), "a\\x0ab\\x7f\\x9b");
}

TEST(Profiles, ByTerm)
{
    struct Case {
        const char* term;
        bool terminfo_bce;
        Profile::Colours colours;
        bool bce;
    };
    // The terminfo flag is necessary but not sufficient: screen-256color, tmux-256color and
    // xterm-kitty pass true and still expect false, while vt100 passes false and stays false.
    const Case cases[] = {
        {"xterm-256color", true, Profile::Colours::xterm, true},
        {"xterm", true, Profile::Colours::xterm, true},
        {"screen", false, Profile::Colours::xterm, false},
        {"screen-256color", true, Profile::Colours::xterm, false},
        {"tmux-256color", true, Profile::Colours::xterm, false},
        {"xterm-kitty", true, Profile::Colours::xterm, false},
        {"rxvt-unicode-256color", true, Profile::Colours::xterm, true},
        {"linux", true, Profile::Colours::linux_console, true},
        {"vt100", false, Profile::Colours::xterm, false},
    };
    for (const Case& c : cases) {
        const Profile p = console::profile_for(c.term, c.terminfo_bce, true);
        EXPECT_EQ(p.colours, c.colours) << c.term;
        EXPECT_EQ(p.bce, c.bce) << c.term;
    }
}

// The PC's own palette where the terminal says it shows 24-bit colour, except where tmux or
// the Linux console decide for themselves; the theme's colours elsewhere.
TEST(Profiles, TwentyFourBitColourWhereColortermSaysSo)
{
    using Colours = Profile::Colours;
    struct Case {
        const char* term;
        const char* colorterm;
        Colours colours;
    };
    // The value must match exactly: "yes" and the upper-case "TRUECOLOR" leave the theme's colours
    // in place.
    const Case cases[] = {
        {"xterm-256color", "truecolor", Colours::rgb},
        {"xterm-256color", "24bit", Colours::rgb},
        {"xterm-kitty", "truecolor", Colours::rgb},
        {"alacritty", "truecolor", Colours::rgb},
        {"xterm-256color", "", Colours::xterm},
        {"xterm-256color", "yes", Colours::xterm},
        {"xterm-256color", "TRUECOLOR", Colours::xterm},
        {"tmux-256color", "truecolor", Colours::xterm},
        {"screen-256color", "truecolor", Colours::xterm},
        {"linux", "truecolor", Colours::linux_console},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console::profile_for(c.term, true, true, c.colorterm).colours, c.colours)
            << c.term << " COLORTERM=" << c.colorterm;
    }
}

} // namespace
