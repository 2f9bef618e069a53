// What the program takes from a terminal's description, read by the system's terminal library
// from entries compiled for the test by tic: which terminals it knows, and whether they place
// the cursor by ECMA-48 sequences and erase in the background colour.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "console/terminal/terminfo.h"

namespace {

using console::look_up_terminal;
using console::TermInfo;

// The test's entries, as tic compiles them.
constexpr const char* entries =
    R"(unitmenu-ecma|positions by ECMA-48 and erases in the background colour,
	bce, cup=\E[%i%p1%d;%p2%dH,
unitmenu-nobce|positions by ECMA-48,
	cup=\E[%i%p1%d;%p2%dH,
unitmenu-vt52|positions by its own sequence,
	cup=\EY%p1%' '%+%c%p2%' '%+%c,
unitmenu-nocup|cannot position the cursor,
	cr=\r,
unitmenu-cancelled|cursor motion cancelled,
	cup@, use=unitmenu-ecma,
unitmenu-generic|a generic type,
	gn, cup=\E[%i%p1%d;%p2%dH, clear=\E[H\E[2J,
unitmenu-hardcopy|a printing terminal,
	hc, cup=\E[%i%p1%d;%p2%dH,
)";

// A terminal database made for the test, and the environment pointed at it: TERMINFO names it
// and every other place the library could look is taken away, where it can be.
class Terminfo : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(folder());
        const std::string source = folder() + "/entries.src";
        std::ofstream(source) << entries;
        const std::string command = "tic -o '" + folder() + "' '" + source + "' 2>/dev/null";
        compiled() = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder()); }

    void SetUp() override
    {
        if (!compiled()) GTEST_SKIP() << "tic (ncurses-bin) could not compile the test's entries";
        ::setenv("TERMINFO", folder().c_str(), 1);
        ::unsetenv("TERMINFO_DIRS");
        ::setenv("HOME", folder().c_str(), 1);
    }

    static TermInfo look_up(const char* term)
    {
        ::setenv("TERM", term, 1);
        return look_up_terminal();
    }

    static std::string& folder()
    {
        static std::string f =
            testing::TempDir() + "unitmenu-terminfo-" + std::to_string(::getpid());
        return f;
    }
    static bool& compiled()
    {
        static bool c = false;
        return c;
    }
};

TEST_F(Terminfo, WhatEachEntrySays)
{
    struct Case {
        const char* term;
        bool known, can_position, ecma48_motion, bce;
    };
    const Case cases[] = {
        {"unitmenu-ecma", true, true, true, true},
        {"unitmenu-nobce", true, true, true, false},
        {"unitmenu-vt52", true, true, false, false},
        {"unitmenu-nocup", true, false, false, false},
        {"unitmenu-cancelled", true, false, false, true},
        // Refused by the library, as no terminal it can drive: taken as unknown.
        {"unitmenu-generic", false, false, false, false},
        {"unitmenu-hardcopy", false, false, false, false},
        {"unitmenu-no-such-terminal", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const TermInfo info = look_up(c.term);
        EXPECT_EQ(info.known, c.known);
        EXPECT_EQ(info.can_position, c.can_position);
        EXPECT_EQ(info.ecma48_motion, c.ecma48_motion);
        EXPECT_EQ(info.bce, c.bce);
    }
}

// The places are the library's: a member of TERMINFO_DIRS, a relative TERMINFO.
TEST_F(Terminfo, FoundWhereverTheLibraryLooks)
{
    ::unsetenv("TERMINFO");
    ::setenv("TERMINFO_DIRS", ("/t:" + folder()).c_str(), 1);
    EXPECT_TRUE(look_up("unitmenu-ecma").known) << "in TERMINFO_DIRS";

    ::unsetenv("TERMINFO_DIRS");
    const auto was = std::filesystem::current_path();
    std::filesystem::current_path(folder());
    ::setenv("TERMINFO", ".", 1);
    const bool relative = look_up("unitmenu-ecma").known;
    std::filesystem::current_path(was);
    EXPECT_TRUE(relative) << "TERMINFO=.";
}

// The same terminal asked for again, as the program does at each start of keycodes or the
// program: the library's state from one look-up does not leak into the next.
TEST_F(Terminfo, EachLookUpStandsAlone)
{
    EXPECT_TRUE(look_up("unitmenu-ecma").bce);
    EXPECT_FALSE(look_up("unitmenu-nobce").bce);
    EXPECT_FALSE(look_up("unitmenu-no-such-terminal").known);
    EXPECT_TRUE(look_up("unitmenu-ecma").known);
}

} // namespace
