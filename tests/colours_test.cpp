// The PC's colours as each kind of terminal is sent them.
#include <gtest/gtest.h>

#include <string>

#include "console/colours.h"
#include "console/terminal/profile.h"

using console::Profile;

namespace {

// The test's own reading, apart from the table under test: the PC's colour number of an ANSI
// palette index (red and blue swapped, brightness kept).
int pc_colour(int ansi)
{
    return (ansi & 8) | ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);
}

TEST(Colours, PcNumbersToSgr)
{
    struct Case {
        const char* term;
        int from;
        int to;
        const char* sgr;
    };
    const Case cases[] = {
        {"xterm", -1, 31, "\x1b[0;97;44m"},     // white on blue
        {"xterm", -1, 30, "\x1b[0;93;44m"},     // yellow on blue
        {"xterm", 31, 30, "\x1b[93m"},          // only the foreground changes
        {"xterm", 30, 78, "\x1b[41m"},          // yellow on red: only the background
        {"xterm", 31, 79, "\x1b[41m"},          // white on red
        {"xterm", -1, 0x07, "\x1b[0;37;40m"},   // light grey on black
        {"xterm", -1, 0x9f, "\x1b[0;97;44;5m"}, // blink
        {"xterm", 0x9f, 31, "\x1b[25m"},
        {"xterm", 31, 31, ""},
        {"xterm", -1, 0x14, "\x1b[0;31;44m"}, // PC red is ANSI red, PC blue ANSI blue
        {"xterm", -1, 0x63, "\x1b[0;36;43m"}, // cyan on brown
        {"linux", -1, 31, "\x1b[0;1;37;44m"},
        {"linux", 31, 30, "\x1b[0;1;33;44m"},
        {"linux", 30, 78, "\x1b[0;1;33;41m"},
        {"linux", 31, 0x17, "\x1b[0;37;44m"}, // from bright to dark: the reset ends the bold
        {"linux", 31, 31, ""},
        {"24-bit", -1, 31, "\x1b[0;38;2;255;255;255;48;2;0;0;170m"}, // white on blue
        {"24-bit", -1, 30, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},  // yellow on blue
        {"24-bit", 31, 30, "\x1b[38;2;255;255;85m"},
        {"24-bit", 30, 0x60, "\x1b[38;2;0;0;0;48;2;170;85;0m"}, // black on brown
        {"24-bit", -1, 0x9f, "\x1b[0;38;2;255;255;255;48;2;0;0;170;5m"},
        {"24-bit", 0x9f, 31, "\x1b[25m"},
        {"24-bit", 31, 31, ""},
    };
    for (const Case& c : cases) {
        const bool rgb = std::string(c.term) == "24-bit";
        const Profile p = console::profile_for(rgb ? "xterm-256color" : c.term, true, true,
                                               rgb ? "truecolor" : "");
        EXPECT_EQ(console::colour_change(p, c.from, static_cast<std::uint8_t>(c.to)), c.sgr)
            << c.term << " from " << c.from << " to " << c.to;
    }
}

TEST(Colours, NeverABrightBackground)
{
    for (const char* term : {"xterm-256color", "linux"}) {
        const Profile p = console::profile_for(term, true, true);
        for (int to = 0; to < 256; ++to) {
            const std::string sgr = console::colour_change(p, -1, static_cast<std::uint8_t>(to));
            EXPECT_EQ(sgr.find("10"), std::string::npos) << term << " " << to << ": " << sgr;
            if (std::string(term) == "linux") {
                EXPECT_EQ(sgr.find(";9"), std::string::npos) << sgr;
                EXPECT_EQ(sgr.rfind("\x1b[0;", 0), 0u) << sgr;
            }
        }
    }
}

// The one mapping of the PC's colours to ANSI: red and blue swapped, a permutation.
TEST(Colours, PcToAnsiAndBack)
{
    for (int pc = 0; pc < 16; ++pc) {
        const int ansi = console::pc_colours[static_cast<std::size_t>(pc)].ansi;
        EXPECT_EQ(pc_colour(ansi), pc);
        EXPECT_EQ(console::pc_colour_of_ansi(ansi), pc);
    }
    EXPECT_EQ(console::pc_colour_of_ansi(16), -1);
}

} // namespace
