// The kinds of terminal named by TERM: the colours each is sent, its cursor shape and the way
// out, and the terminals that cannot be driven refused in one line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "terminal_checks.h"

using namespace std::chrono_literals;
using e2e::Colour;
using e2e::Options;
using e2e::Session;

namespace {

const std::string& notice_of_menu = pages::notice.text;

struct TerminalKind {
    const char* term;
    bool linux_console; // bright as bold, every colour change from a reset
    bool bce;           // erasing fills with the background colour
    bool size_request;  // the terminal may grow when asked
    // The PC's underline cursor and the terminal's own shape back; "" where there is no way.
    const char* cursor_on;
    const char* cursor_off;
    Colour white; // the main menu's text as the terminal shows it
    bool white_is_bold;
};

const TerminalKind kinds[] = {
    {"xterm-256color", false, true, true, "\x1b[3 q", "\x1b[0 q", Colour::indexed(15), false},
    {"xterm", false, true, true, "\x1b[3 q", "\x1b[0 q", Colour::indexed(15), false},
    {"screen", false, false, false, "\x1b[3 q", "\x1b[0 q", Colour::indexed(15), false},
    {"tmux-256color", false, false, false, "\x1b[3 q", "\x1b[0 q", Colour::indexed(15), false},
    {"linux", true, true, false, "\x1b[?2c", "\x1b[?0c", Colour::indexed(7), true},
};

// What the colour sequences of the whole run say about the terminal they were meant for.
std::string colour_faults(const std::string& raw, const TerminalKind& kind)
{
    std::ostringstream faults;
    bool coloured = false; // colours other than the terminal's own are in force
    for (const e2e::Piece& p : e2e::cut_into_pieces(raw).pieces) {
        const std::string sequence = "ESC[" + p.params + p.final;
        if (e2e::is_sgr(p)) {
            const std::vector<int> numbers = e2e::sgr_numbers(p.params);
            coloured = false;
            for (int n : numbers) {
                if (n >= 100 && n <= 107) faults << "bright background: " << sequence << "\n";
                if (n == 38 || n == 48) faults << "not one of the 16 colours: " << sequence << "\n";
                if (kind.linux_console && n >= 90 && n <= 97)
                    faults << "bright foreground the console cannot show: " << sequence << "\n";
                if (!kind.linux_console && n == 1)
                    faults << "bold for bright: " << sequence << "\n";
                coloured = coloured || n != 0;
            }
            if (kind.linux_console && numbers.front() != 0)
                faults << "a colour change not from a reset: " << sequence << "\n";
        } else if (e2e::is_erase(p) && coloured && !kind.bce) {
            faults << "erased in colour without background-colour erase: " << sequence << "\n";
        }
    }
    return faults.str();
}

TEST(Terminals, EachKindGetsColoursItShowsRightAndTheRunEndsClean)
{
    for (const TerminalKind& kind : kinds) {
        SCOPED_TRACE(kind.term);
        Options options;
        options.term = kind.term;
        options.rows = 23; // too small for the page
        Session s(options);
        ASSERT_TRUE(s.wait_for_output("80x23", 5s)) << s.dump();
        EXPECT_EQ(s.raw().find("\x1b[8;") != std::string::npos, kind.size_request);
        s.resize(80, 25);
        ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
        const e2e::Cell title = s.cell(25, 8);
        EXPECT_EQ(title.fg, kind.white);
        EXPECT_EQ(title.bold, kind.white_is_bold);
        EXPECT_EQ(s.cell(80, 25).bg, Colour::indexed(4));

        s.send("3"); // yellow on red
        ASSERT_TRUE(e2e::shows(s, e2e::distance_menu));
        EXPECT_EQ(s.cell(25, 8).fg, Colour::indexed(kind.linux_console ? 3 : 11));
        s.send("15\r"); // kilometres to miles, yellow on blue
        ASSERT_TRUE(s.wait_for_text(13, 17, "5.000 Kilometers equals 3.107 miles", 5s)) << s.dump();
        EXPECT_EQ(s.cell(80, 25).bg, Colour::indexed(4));
        ASSERT_TRUE(e2e::shows(s, e2e::distance_menu, 10s));
        s.send("30"); // back to the main menu, then a key not on it
        ASSERT_TRUE(s.wait_for_text(25, 20, notice_of_menu, 5s)) << s.dump();
        ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
        s.send("4");
        ASSERT_EQ(s.wait_exit(5s), 0);

        EXPECT_EQ(colour_faults(s.raw(), kind), "");
        EXPECT_TRUE(e2e::left_as_before(s));
        if (*kind.cursor_on) {
            const auto on = s.raw().rfind(kind.cursor_on);
            EXPECT_NE(on, std::string::npos) << "no PC cursor";
            EXPECT_NE(s.raw().find(kind.cursor_off, on), std::string::npos)
                << "cursor shape not put back";
        } else {
            EXPECT_EQ(e2e::last_cursor_shape(s.raw()), "");
            EXPECT_EQ(s.raw().find("\x1b[?2c"), std::string::npos);
        }
    }
}

// A terminal that cannot position the cursor cannot show the page: one line on standard error,
// status 1, and the terminal untouched.
TEST(Terminals, OneThatCannotPositionTheCursorIsRefusedInOneLine)
{
    struct Case {
        const char* name;
        std::string term; // empty: TERM is not set
    };
    const Case cases[] = {
        {"dumb", "dumb"},
        {"cursor motion other than ECMA-48", "vt52"},
        {"unset", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string errors =
            ::testing::TempDir() + "unitmenu-stderr-" + std::to_string(::getpid());
        Options options;
        options.term = c.term;
        options.program = "/bin/sh";
        options.args = {"-c", "exec \"$0\" 2>\"$1\"", UNITMENU_BINARY, errors};
        Session s(options);
        ASSERT_EQ(s.wait_exit(5s), 1);
        EXPECT_EQ(s.raw(), "") << "drawn on the terminal";
        EXPECT_TRUE(e2e::same_modes(s.modes(), s.modes_at_start()));
        std::ifstream in(errors);
        const std::string message((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        std::remove(errors.c_str());
        ASSERT_FALSE(message.empty());
        EXPECT_EQ(message.find('\n'), message.size() - 1) << "not one line: " << message;
        if (!c.term.empty()) {
            EXPECT_NE(message.find(c.term), std::string::npos) << message;
        }
    }
}

} // namespace
