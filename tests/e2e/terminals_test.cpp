// The program in the terminals people use: sizes other than 80x25, Ctrl+Z and the stops of job
// control, the kinds of terminal named by TERM and the locales, each on the real binary in a
// pseudo-terminal read back through a terminal emulator.
#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

#include "harness.h"
#include "terminal_checks.h"
#include "tests/sanitizers.h"

using namespace std::chrono_literals;
using e2e::Colour;
using e2e::Options;
using e2e::Session;

namespace {

const std::string& notice_of_menu = pages::notice.text;

std::size_t count(const std::string& haystack, const std::string& needle, std::size_t from = 0)
{
    std::size_t n = 0;
    for (auto at = haystack.find(needle, from); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

// Every text of the page is in the output from `from` on: it was painted again, not diffed.
::testing::AssertionResult painted_whole(const Session& s, const e2e::Page& page, std::size_t from)
{
    const std::string output = s.raw().substr(from);
    for (const e2e::Text& t : page.texts) {
        std::string text = t.text;
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        if (output.find(text) == std::string::npos)
            return ::testing::AssertionFailure()
                   << "\"" << text
                   << "\" was not painted again: " << testing::PrintToString(output);
    }
    return ::testing::AssertionSuccess();
}

// ---- Sizes -------------------------------------------------------------------------------

TEST(Sizes, TooSmallAsksToGrowShowsANoticeAndHoldsKeysUntilThePageFits)
{
    struct Case {
        int cols, rows;
        const char* request; // asks for 80x25 without shrinking what is already larger
        int cols_after, rows_after;
    };
    const Case cases[] = {
        {80, 23, "\x1b[8;25;80t", 80, 25},
        {79, 24, "\x1b[8;25;80t", 80, 24}, // grown to 80x24: the top row left out
        {60, 30, "\x1b[8;30;80t", 80, 30},
        {100, 20, "\x1b[8;25;100t", 100, 25},
    };
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.cols) + "x" + std::to_string(c.rows);
        SCOPED_TRACE(size);
        Options options;
        options.cols = c.cols;
        options.rows = c.rows;
        Session s(options);
        EXPECT_TRUE(s.wait_for_output(c.request, 5s)) << testing::PrintToString(s.raw());
        ASSERT_TRUE(s.wait_until([&] { return s.text(1).find("80x25") != std::string::npos; }, 5s))
            << s.dump();
        EXPECT_NE(s.text(1).find(size), std::string::npos) << s.text(1);
        EXPECT_EQ(s.cell(1, 1).fg, Colour{}) << "the notice is in the terminal's colours";
        EXPECT_EQ(s.cell(1, 1).bg, Colour{});

        s.send("1"); // the temperature menu, but only once the main menu can be seen
        s.wait_quiet(300ms, 2s);
        EXPECT_EQ(s.raw().find("Main Menu"), std::string::npos) << "drawn on a small terminal";
        EXPECT_EQ(s.raw().find("TEMERATURE"), std::string::npos) << "a held key was acted on";

        s.resize(c.cols_after, c.rows_after);
        EXPECT_TRUE(e2e::shows(s, e2e::temperature_menu));
        const auto main_menu = s.raw().find("Main Menu");
        EXPECT_LT(main_menu, s.raw().find("TEMERATURE")) << "the key was taken blind";
        s.send("34");
        EXPECT_EQ(s.wait_exit(5s), 0);
        EXPECT_TRUE(e2e::left_as_before(s));
    }
}

TEST(Sizes, TheNoticeFollowsEachSizeAndFitsTheWidth)
{
    Options options;
    options.rows = 23;
    Session s(options);
    ASSERT_TRUE(s.wait_for_output("80x23", 5s));
    for (auto [cols, rows] : {std::pair{70, 20}, std::pair{30, 10}, std::pair{79, 40}}) {
        const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
        SCOPED_TRACE(size);
        s.resize(cols, rows);
        // On a narrow terminal the notice takes more rows, broken between words.
        auto notice = [&] { return s.text(1) + s.text(2) + s.text(3); };
        EXPECT_TRUE(s.wait_until(
            [&] {
                return notice().find(size) != std::string::npos &&
                       notice().find("80x25") != std::string::npos;
            },
            5s))
            << s.dump();
        EXPECT_EQ(s.raw().find("Main Menu"), std::string::npos);
    }
    s.resize(80, 25);
    EXPECT_TRUE(e2e::shows(s, e2e::main_menu));
}

TEST(Sizes, ALargerTerminalShowsThePageTopLeftAndEveryChangeRepaints)
{
    Session s;
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    for (auto [cols, rows] :
         {std::pair{100, 30}, std::pair{80, 25}, std::pair{132, 43}, std::pair{81, 26}}) {
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
        s.resize(cols, rows);
        EXPECT_TRUE(e2e::shows(s, e2e::main_menu));
    }
    s.send("3");
    EXPECT_TRUE(e2e::shows(s, e2e::distance_menu)) << "not drawn on the larger terminal";
}

// ---- Type-ahead ---------------------------------------------------------------------------

// A number from the program's /proc/<pid>/<file>, from the line that starts with `field`.
long long proc_number(pid_t pid, const std::string& file, std::string_view field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field)) return std::stoll(line.substr(field.size()));
    return -1;
}

// Bytes typed that the program has not read yet: the terminal's input queue, seen through a
// descriptor of the program's side opened for the look alone (never read from).
int unread_by_program(const Session& s)
{
    const int side = ::open(::ptsname(s.master_fd()), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (side < 0) return -1;
    int queued = -1;
    if (::ioctl(side, TIOCINQ, &queued) < 0) queued = -1;
    ::close(side);
    return queued;
}

// How much is pasted: 100 MB for the optimised program, 2 MB for the debug builds', whose keys
// cost several times as much, and less under the sanitizers, many times slower again.
#if defined(UNITMENU_SANITIZED)
constexpr std::size_t pasted_pairs = 50'000;
#elif defined(NDEBUG)
constexpr std::size_t pasted_pairs = 50'000'000;
#else
constexpr std::size_t pasted_pairs = 1'000'000;
#endif

// A paste far larger than the queue of keys: the program stops reading while the queue is full,
// so that the terminal's buffer and then the writer wait, and takes every byte, in order, with
// its memory flat. It begins with a key that is not on the menu: while its alert sounds, the
// program reads all it may. Then menu keys that cost no pause: the temperature menu and back,
// made a piece at a time. The count is exact: every byte the terminal accepted from the writer,
// none left in its queue, and the program the only reader; the program's own thread read as
// many, beside its timer's.
TEST(TypeAhead, APasteIsTakenWholeWithMemoryFlat)
{
    Session s;
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    const std::string thread_io = "task/" + std::to_string(s.pid()) + "/io";
    const long long peak_before = proc_number(s.pid(), "status", "VmHWM:");
    const long long read_before = proc_number(s.pid(), thread_io, "rchar:");
    ASSERT_GT(peak_before, 0);
    ASSERT_GE(read_before, 0);

    std::string piece;
    for (std::size_t i = 0; i < 32'768; ++i)
        piece += "13";
    std::size_t taken = e2e::paste(s, "0");
    for (std::size_t pairs = 0; pairs < pasted_pairs && taken == 1 + 2 * pairs;) {
        const std::size_t now = std::min(pasted_pairs - pairs, piece.size() / 2);
        taken += e2e::paste(s, std::string_view(piece).substr(0, 2 * now));
        pairs += now;
    }
    taken += e2e::paste(s, "1"); // ends in the temperature menu: a key lost or doubled would show
    const std::size_t pasted = 2 + 2 * pasted_pairs;
    ASSERT_EQ(taken, pasted) << "the terminal took no more";

    EXPECT_TRUE(e2e::shows(s, e2e::temperature_menu, 60s));
    EXPECT_TRUE(s.wait_until([&] { return unread_by_program(s) == 0; }, 10s))
        << unread_by_program(s) << " bytes typed never read";
    const long long read = proc_number(s.pid(), thread_io, "rchar:") - read_before;
    EXPECT_GE(read, static_cast<long long>(pasted));
    EXPECT_LT(read, static_cast<long long>(pasted) + 4096) << "read besides the keys";
#ifndef UNITMENU_SANITIZED // the sanitizers' own memory grows as it will
    EXPECT_LT(proc_number(s.pid(), "status", "VmHWM:") - peak_before, 1024) << "kB more at peak";
#endif
    s.send("3");
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    s.send("4");
    EXPECT_EQ(s.wait_exit(5s), 0);
}

// ---- Suspend -----------------------------------------------------------------------------

// The program started by a shell with job control, as a user starts it: Ctrl+Z stops it and
// gives the terminal to the shell, which says so, then runs `after_stop`.
Options under_job_control(const std::string& after_stop, const char* shell = "/bin/sh")
{
    Options options;
    options.program = shell;
    options.args = {"-c", "set -m; \"$0\"; echo \"[stopped $?]\"; " + after_stop, UNITMENU_BINARY};
    return options;
}

pid_t the_program(const Session& shell)
{
    for (const auto& p : e2e::processes_left_by(shell.pid()))
        if (p.parent == shell.pid()) return p.pid;
    return -1;
}

TEST(Suspend, CtrlZGivesTheTerminalBackAndFgRepaintsThePageWhole)
{
    Session s(under_job_control("read line; fg >/dev/null"));
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    s.send("1");
    ASSERT_TRUE(e2e::shows(s, e2e::temperature_menu));
    const pid_t program = the_program(s);
    ASSERT_GT(program, 0);

    s.send("\x1a");
    ASSERT_TRUE(s.wait_for_output("[stopped " + std::to_string(128 + SIGTSTP) + "]", 5s))
        << s.dump();
    EXPECT_EQ(e2e::process_info(program)->state, 'T');
    EXPECT_TRUE(e2e::left_as_before(s));
    EXPECT_EQ(e2e::last_cursor_shape(s.raw()), "\x1b[0 q");

    s.resize(100, 30); // while it is stopped
    const auto from = s.raw().size();
    s.send("\n"); // the shell's `read` ends; `fg`
    EXPECT_TRUE(e2e::shows(s, e2e::temperature_menu));
    EXPECT_TRUE(painted_whole(s, e2e::temperature_menu, from));
    EXPECT_EQ(e2e::last_cursor_shape(s.raw()), "\x1b[3 q");
    EXPECT_FALSE(e2e::same_modes(s.modes(), s.modes_at_start())) << "raw mode did not return";

    s.send("3");
    EXPECT_TRUE(e2e::shows(s, e2e::main_menu)) << "keys no longer reach the program";
    s.send("4");
    EXPECT_EQ(s.wait_exit(5s), 0);
    EXPECT_TRUE(e2e::left_as_before(s));
}

// `bg`: continued without the terminal, the program stops again at its first touch of it, and
// draws nothing meanwhile; `fg` then brings it back whole.
TEST(Suspend, ContinuedInTheBackgroundWaitsForTheForeground)
{
    Session s(under_job_control("read line; bg >/dev/null; read line; fg >/dev/null"));
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    const pid_t program = the_program(s);
    s.send("\x1a");
    ASSERT_TRUE(s.wait_for_output("[stopped", 5s)) << s.dump();
    auto from = s.raw().size();
    s.send("\n");
    s.wait_quiet(300ms, 2s);
    EXPECT_TRUE(e2e::wait_for_state(s, program, 'T', 2s));
    EXPECT_EQ(s.raw().substr(from), "\r\n") << "drawn from the background";
    EXPECT_TRUE(e2e::left_as_before(s));

    from = s.raw().size();
    s.send("\n");
    EXPECT_TRUE(e2e::shows(s, e2e::main_menu));
    EXPECT_TRUE(painted_whole(s, e2e::main_menu, from));
    s.send("4");
    EXPECT_EQ(s.wait_exit(5s), 0);
}

// Killed after a Ctrl+Z, the program ends with the signal's status and never draws over the
// shell's screen: `kill %1` of a suspended program sends SIGTERM, then SIGCONT, and it ends at
// once, without stopping again for want of the terminal; continued in the background (`bg`)
// first, it stops again before it touches the terminal, and the kill then ends it.
TEST(Suspend, KilledAfterCtrlZEndsWithItsStatusWithoutTakingTheTerminalBack)
{
    struct Case {
        const char* name;
        const char* after_stop; // bash, whose `wait` waits for the end of a job that was stopped
        std::chrono::seconds bound;
    };
    const Case cases[] = {
        {"while stopped", "read line; kill -TERM %1; kill -CONT %1; wait %1;", 5s},
        {"after bg", "read line; bg >/dev/null; sleep 0.3; kill -TERM %1; kill -CONT %1; wait %1;",
         10s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(under_job_control(std::string(c.after_stop) + " echo \"[ended $?]\"; read line",
                                    "/bin/bash"));
        ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
        const pid_t program = the_program(s);
        s.send("\x1a");
        ASSERT_TRUE(s.wait_for_output("[stopped", 5s)) << s.dump();
        const auto from = s.raw().size();
        s.send("\n");
        EXPECT_TRUE(s.wait_for_output("[ended " + std::to_string(128 + SIGTERM) + "]", c.bound))
            << testing::PrintToString(s.raw().substr(from));
        EXPECT_EQ(s.raw().find('\x1b', from), std::string::npos)
            << "drawn over the shell: " << testing::PrintToString(s.raw().substr(from));
        EXPECT_FALSE(e2e::process_info(program).has_value());
        EXPECT_TRUE(e2e::left_as_before(s));
    }
}

// Started in the background (`unitmenu &`), the program waits, stopped, for the foreground, and
// a `kill %1` meanwhile ends it with the signal's status, the terminal never touched.
TEST(Suspend, StartedInTheBackgroundAndKilledEndsWithItsStatus)
{
    Options options;
    options.program = "/bin/bash";
    options.args = {"-c",
                    "set -m; \"$0\" & sleep 0.5; kill -TERM %1; kill -CONT %1; wait %1;"
                    " echo \"[ended $?]\"; read line",
                    UNITMENU_BINARY};
    Session s(options);
    EXPECT_TRUE(s.wait_for_output("[ended " + std::to_string(128 + SIGTERM) + "]", 10s))
        << testing::PrintToString(s.raw());
    EXPECT_EQ(s.raw().find('\x1b'), std::string::npos)
        << "drawn from the background: " << testing::PrintToString(s.raw());
    EXPECT_TRUE(e2e::same_modes(s.modes(), s.modes_at_start()));
}

// A stop the program cannot see coming (SIGSTOP): the terminal stays as it was, and on SIGCONT
// the program takes it back and paints the page again, whatever was shown meanwhile.
TEST(Suspend, ContinuedAfterSigstopRepaintsThePageWhole)
{
    Session s;
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    s.signal(SIGSTOP);
    ASSERT_TRUE(e2e::wait_for_state(s, s.pid(), 'T', 5s));
    const auto from = s.raw().size();
    s.signal(SIGCONT);
    EXPECT_TRUE(s.wait_until([&] { return painted_whole(s, e2e::main_menu, from); }, 5s));
    EXPECT_TRUE(e2e::shows(s, e2e::main_menu));
    s.send("4");
    EXPECT_EQ(s.wait_exit(5s), 0);
}

// Without a shell that could continue it (an orphaned process group, as under this test's
// own session) Ctrl+Z cannot stop the program: it gives the terminal back and takes it again at
// once, and goes on.
TEST(Suspend, CtrlZWithNobodyToContinueTheProgramGoesOn)
{
    Session s;
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    const auto from = s.raw().size();
    s.send("\x1a");
    EXPECT_TRUE(s.wait_until([&] { return painted_whole(s, e2e::main_menu, from); }, 5s));
    EXPECT_NE(e2e::process_info(s.pid())->state, 'T');
    EXPECT_FALSE(e2e::same_modes(s.modes(), s.modes_at_start()));
    s.send("4");
    EXPECT_EQ(s.wait_exit(5s), 0);
}

// ---- Kinds of terminal -------------------------------------------------------------------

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

// ---- Locales -----------------------------------------------------------------------------

bool locale_installed(const char* name)
{
    locale_t l = ::newlocale(LC_ALL_MASK, name, nullptr);
    if (l == nullptr) return false;
    ::freelocale(l);
    return true;
}

// A key typed in the main menu is echoed at its prompt, then refused: the echo shows the
// code-page-437 character the key stands for.
TEST(Locales, KeysArriveAsOneCodePage437CharacterAndEchoInTheLocalesForm)
{
    struct Case {
        const char* locale;
        const char* typed; // the bytes a terminal in that locale sends
        const char* echo;  // what the prompt shows
    };
    const Case cases[] = {
        {"C.UTF-8", "\xc3\xa9", "\xc3\xa9"},         // é, code 130
        {"C.UTF-8", "\xe2\x96\x91", "\xe2\x96\x91"}, // ░, code 176
        {"C.UTF-8", "\xc3\x9f", "\xc3\x9f"},         // ß, code 225
        {"C.UTF-8", "\x01", "\xe2\x98\xba"},         // Ctrl+A, code 1: the PC's ☺
        {"de_DE.UTF-8", "\xc3\xa9", "\xc3\xa9"},
        {"ja_JP.UTF-8", "\xc3\xa9", "e"},        // é may be drawn wide there: its stand-in
        {"ja_JP.UTF-8", "\xc3\x87", "\xc3\x87"}, // Ç is narrow everywhere: itself
        {"C", "\xe9", "e"},                      // é in Latin-1: its ASCII stand-in
        {"C", "\x01", "o"},                      // ☺ stands as o
        {"C", "\xdf", "B"},                      // ß
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + testing::PrintToString(c.typed));
        if (c.locale[0] != 'C' && !locale_installed(c.locale)) {
            std::cout << c.locale << " is not installed (scripts/deps makes it); case skipped\n";
            continue;
        }
        Options options;
        options.locale = c.locale;
        Session s(options);
        ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
        const auto from = s.raw().size();
        s.send(c.typed);
        EXPECT_TRUE(s.wait_for_text(19, 51, c.echo, 5s)) << s.dump();
        EXPECT_TRUE(s.wait_for_text(25, 20, notice_of_menu, 5s)) << s.dump();
        ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
        s.wait_quiet(1s, 5s); // a second key would be a second notice 700 ms later
        EXPECT_EQ(count(s.raw(), notice_of_menu, from), 1u) << "not one key";
        s.send("4");
        EXPECT_EQ(s.wait_exit(5s), 0);
        if (std::string(c.locale) == "C") {
            EXPECT_EQ(std::count_if(s.raw().begin(), s.raw().end(),
                                    [](char b) { return static_cast<unsigned char>(b) >= 0x80; }),
                      0)
                << "not ASCII throughout";
        }
    }
}

TEST(Locales, TheDecimalPointStaysAPointWhereTheLocaleUsesAComma)
{
    if (!locale_installed("de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/deps makes it)";
    Options options;
    options.locale = "de_DE.UTF-8";
    Session s(options);
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    s.send("11");
    ASSERT_TRUE(
        s.wait_until([&] { return e2e::shows_text(s, pages::celsius_entry.prompt()); }, 5s));
    s.send("36.6\r");
    EXPECT_TRUE(
        s.wait_for_text(13, 17, "36.600 degrees celcius is equal to 97.880 degrees farenheit", 5s))
        << s.dump();
    ASSERT_TRUE(e2e::shows(s, e2e::temperature_menu, 10s));
    s.send("34");
    EXPECT_EQ(s.wait_exit(5s), 0);
}

} // namespace
