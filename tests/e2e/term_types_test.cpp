// Kinds of terminal by TERM alone, on a machine whose terminal database knows none of them
// (most servers reached by SSH lack the entries of newer terminals): the program takes an
// unknown TERM as an xterm-like and runs; it refuses, in one line and with status 1, only a
// terminal it cannot drive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "harness.h"
#include "terminal_checks.h"

using namespace std::chrono_literals;
using e2e::Options;
using e2e::Session;

namespace {

// An empty terminal database: TERMINFO and TERMINFO_DIRS at an empty folder. ncurses still
// reads the system's own folders after these, so where ncurses-term is installed some of the
// names below are described; on a machine with ncurses-base alone none is but xterm-256color.
class EmptyTerminfo : public testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(folder_); }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    Options options(const std::string& term) const
    {
        Options o;
        o.term = term;
        o.env = {{"TERMINFO", folder_}, {"TERMINFO_DIRS", folder_}};
        return o;
    }

    // Runs the program with its standard error in a file; returns the exit status.
    std::optional<int> run_refused(Options o, std::string& message, std::string& drawn) const
    {
        const std::string errors = folder_ + "/stderr";
        o.program = "/bin/sh";
        o.args = {"-c", "exec \"$0\" 2>\"$1\"", UNITMENU_BINARY, errors};
        Session s(o);
        const std::optional<int> status = s.wait_exit(5s);
        drawn = s.raw();
        EXPECT_TRUE(e2e::same_modes(s.modes(), s.modes_at_start()));
        std::ifstream in(errors);
        message.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return status;
    }

    std::string folder_ = testing::TempDir() + "unitmenu-terminfo-" + std::to_string(::getpid());
};

TEST_F(EmptyTerminfo, TerminalsItDoesNotKnowShowTheMainMenu)
{
    for (const char* term : {"xterm-kitty", "alacritty", "foot", "wezterm", "xterm-ghostty",
                             "st-256color", "contour", "xterm-256color"}) {
        SCOPED_TRACE(term);
        Session s(options(term));
        ASSERT_TRUE(e2e::shows(s, e2e::main_menu)) << s.dump();
        s.send("4");
        EXPECT_EQ(s.wait_exit(5s), 0);
        EXPECT_TRUE(e2e::left_as_before(s));
    }
}

TEST_F(EmptyTerminfo, TerminalsItCannotDriveAreRefusedInOneLine)
{
    struct Case {
        const char* what;
        std::string term; // empty: not set
        bool with_database;
        std::string in_message; // what the message must show of TERM
    };
    const Case cases[] = {
        {"unset", "", false, ""},
        {"dumb", "dumb", false, "\"dumb\""},
        {"dumb, described", "dumb", true, "\"dumb\""},
        {"cursor motion other than ECMA-48", "vt52", true, "\"vt52\""},
        {"control characters in TERM", "\x1b[31m\x1b[44m\x1b[2J", true, "\\e[31m\\e[44m\\e[2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options o = options(c.term);
        if (c.with_database) o.env.clear();
        std::string message, drawn;
        EXPECT_EQ(run_refused(o, message, drawn), 1);
        EXPECT_EQ(drawn, "") << "drawn on the terminal";
        ASSERT_FALSE(message.empty());
        EXPECT_EQ(message.find('\n'), message.size() - 1) << "not one line: " << message;
        EXPECT_EQ(message.find('\x1b'), std::string::npos) << "raw escape in " << message;
        EXPECT_NE(message.find(c.in_message), std::string::npos) << message;
    }
}

} // namespace

// Places of the terminal database however they are written: a relative folder, one under the
// home folder written with ~, a list with a short member. The terminal library searches them
// and the system's folders after them; the program starts as anywhere.
TEST(TerminfoPlaces, ShortAndRelativePlacesStartNormally)
{
    const std::pair<const char*, const char*> places[] = {
        {"TERMINFO", "."},
        {"TERMINFO", "~/t"},
        {"TERMINFO_DIRS", "/t:/usr/share/terminfo"},
    };
    for (const auto& [variable, place] : places) {
        SCOPED_TRACE(std::string(variable) + "=" + place);
        Options o;
        o.env = {{variable, place}};
        Session s(o);
        ASSERT_TRUE(e2e::shows(s, e2e::main_menu)) << s.dump();
        s.send("4");
        EXPECT_EQ(s.wait_exit(5s), 0);
        EXPECT_TRUE(e2e::left_as_before(s));
    }
}
