// What the program makes of the terminal it is given: which it drives, how it names one it
// cannot drive, and what it takes each kind of terminal to do.
#include <gtest/gtest.h>

#include "console/terminal/profile.h"

using console::describe;
using console::Profile;
using console::TermInfo;

namespace {

// With `known` false the other flags carry no verdict: the table below expects such a terminal to
// be driven as an xterm-like one, unless its name is "dumb".
constexpr TermInfo unknown{};
constexpr TermInfo xterm_like{
    .known = true, .can_position = true, .ecma48_motion = true, .bce = true};
// The refusal hangs on `known` here: the terminal is described, and the description lacks cursor
// positioning. The same flags with `known` false would let it be driven.
constexpr TermInfo no_cup{.known = true};
// It can position the cursor, but not by ECMA-48 sequences, so it has to reach the second refusal
// and not the one about positioning.
constexpr TermInfo vt52_like{.known = true, .can_position = true};

TEST(TerminalDescription, WhichTerminalsAreDrivenAndWhichRefused)
{
    struct Case {
        const char* what;
        const char* term;
        TermInfo info;
        const char* refusal; // "" when driven
    };
    // The last row pairs a name holding an escape sequence with a description that could be
    // driven, so the name alone must be enough to refuse. The messages show ESC as \e and double a
    // backslash, so that printing a refusal cannot itself clear the screen and a real backslash
    // differs from the start of an escape.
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
    // Without a description the profile assumes that erased cells do not take the background
    // colour. Assuming the opposite would leave them in the wrong colour on a terminal that lacks
    // the feature.
    const Profile unknown_terminal = describe("alacritty", unknown, true, "").profile;
    EXPECT_FALSE(unknown_terminal.bce);
    EXPECT_EQ(unknown_terminal.colours, Profile::Colours::xterm);
    EXPECT_EQ(unknown_terminal.cursor_on, "\x1b[3 q");
    EXPECT_TRUE(describe("xterm-256color", xterm_like, true, "").profile.bce);
    EXPECT_EQ(describe("alacritty", unknown, true, "truecolor").profile.colours,
              Profile::Colours::rgb);
}

TEST(TerminalDescription, EastAsianLocalesDrawAmbiguousWidthWide)
{
    for (const char* name :
         {"ja_JP.UTF-8", "ja_JP.utf8", "zh_CN.UTF-8", "zh_TW.UTF-8", "ko_KR.UTF-8", "ja"})
        EXPECT_TRUE(console::east_asian_locale(name)) << name;
    // "jam_JM" begins with the letters of "ja", so a comparison by prefix alone would take it for
    // Japanese. The bare "ja" above must still match.
    for (const char* name : {"C.UTF-8", "C", "POSIX", "de_DE.UTF-8", "en_US.UTF-8", "jam_JM"})
        EXPECT_FALSE(console::east_asian_locale(name)) << name;
}

TEST(TerminalDescription, EnvironmentTextShownEscaped)
{
    EXPECT_EQ(console::shown_escaped("xterm"), "xterm");
    EXPECT_EQ(console::shown_escaped("\x1b[2J"), "\\e[2J");
    // A line feed is shown as \x0a, by its number. DEL and 0x9b lie above the C0 range and must be
    // escaped too: 0x9b is CSI as a single byte, which could open a sequence by itself.
    EXPECT_EQ(console::shown_escaped("a\nb\x7f\x9b"), "a\\x0ab\\x7f\\x9b");
}

TEST(Profiles, ByTerm)
{
    struct Case {
        const char* term;
        bool terminfo_bce;
        Profile::Colours colours;
        bool bce;
        bool alt_as_escape; // xterm's mode for Alt as ESC is set
        bool size_request;  // the window is asked for 80x25
    };
    using enum Profile::Colours;
    // The name can overrule terminfo, but only to switch `bce` off: "screen-256color",
    // "tmux-256color" and "xterm-kitty" come in with true and must come out with false, while
    // "vt100" keeps its false. "alacritty" shows that the Alt mode and the size request are
    // decided separately.
    const Case cases[] = {
        {"xterm-256color", true, xterm, true, true, true},
        {"xterm", true, xterm, true, true, true},
        {"screen", false, xterm, false, false, false},
        {"screen-256color", true, xterm, false, false, false},
        {"tmux-256color", true, xterm, false, false, false},
        {"xterm-kitty", true, xterm, false, true, true},
        {"rxvt-unicode-256color", true, xterm, true, true, true},
        {"linux", true, linux_console, true, false, false},
        {"vt100", false, xterm, false, true, false},
        {"alacritty", true, xterm, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const Profile p = console::profile_for(c.term, c.terminfo_bce, true);
        EXPECT_EQ(p.colours, c.colours);
        EXPECT_EQ(p.bce, c.bce);
        EXPECT_EQ(p.alt_as_escape, c.alt_as_escape);
        EXPECT_EQ(p.size_request, c.size_request);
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
    // The value must match exactly: "yes" and the upper-case "TRUECOLOR" leave the xterm colours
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
