// The harness itself, against small shell commands: what they print must be read back as a
// terminal shows it, keys must reach them, and every way of ending must be seen.
#include "harness.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

using namespace std::chrono_literals;
using e2e::Colour;
using e2e::Options;
using e2e::Session;

namespace {

// Runs `script` with /bin/sh -c and leaves the other options at their defaults, so a test starts
// on 80 columns by 25 rows. Many scripts here end in a `read`: it keeps the shell alive and the
// terminal open while the test looks at the screen or sends input.
Options shell(const std::string& script)
{
    Options options;
    options.program = "/bin/sh";
    options.args = {"-c", script};
    return options;
}

TEST(Harness, ReadsColoursAndAttributesAsTheTerminalShowsThem)
{
    struct Case {
        const char* sgr;
        Colour fg, bg;
        bool bold, blink, reverse;
    };
    const Case cases[] = {
        {"44;97", Colour::indexed(15), Colour::indexed(4), false, false, false},
        {"41;93", Colour::indexed(11), Colour::indexed(1), false, false, false},
        {"1;37;44", Colour::indexed(7), Colour::indexed(4), true, false, false}, // bold: same index
        {"5;7;32", Colour::indexed(2), {}, false, true, true},
        {"38;5;200;48;5;17", Colour::indexed(200), Colour::indexed(17), false, false, false},
        {"38;2;1;2;3", Colour::rgb(1, 2, 3), {}, false, false, false},
        {"0", {}, {}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sgr);
        // The doubled backslash leaves \033 for the shell's printf to turn into ESC: "44;97" puts
        // out ESC [ 44;97m and then hi. Nothing resets the attributes afterwards, so the pen can
        // be checked as well as the cell.
        Session s(shell(std::string("printf '\\033[") + c.sgr + "mhi'; read x"));
        ASSERT_TRUE(s.wait_for_text(1, 1, "hi", 5s)) << s.dump();
        // cell() takes the column first, text() and wait_for_text() the row first: this is column
        // 2 of row 1, the i of "hi".
        auto cell = s.cell(2, 1);
        EXPECT_EQ(cell.ch, U'i');
        EXPECT_EQ(cell.fg, c.fg);
        EXPECT_EQ(cell.bg, c.bg);
        EXPECT_EQ(cell.bold, c.bold);
        EXPECT_EQ(cell.blink, c.blink);
        EXPECT_EQ(cell.reverse, c.reverse);
        auto pen = s.pen(); // still in force after the text
        EXPECT_EQ(pen.fg, c.fg);
        EXPECT_EQ(pen.bg, c.bg);
        EXPECT_EQ(pen.bold, c.bold);
    }
}

TEST(Harness, ReadsTextCursorAndItsVisibility)
{
    // The octal escapes are the UTF-8 bytes of é, € and 中. Starting at row 3, column 5, the text
    // puts a, b, é and € in columns 5 to 8, 中 in 9 and 10, and z in 11: seven cells for six
    // characters.
    Session s(shell("printf '\\033[2J\\033[3;5Hab\\303\\251\\342\\202\\254\\344\\270\\255z"
                    "\\033[?25l\\033[10;20H'; read x"));
    // The move to row 10, column 20 is the last thing printed, so once the cursor is there
    // everything before it has reached the emulator. Position holds the column first, the escape
    // sequence the row first.
    ASSERT_TRUE(s.wait_until([&] { return s.cursor() == e2e::Position{20, 10}; }, 5s)) << s.dump();
    EXPECT_EQ(s.text(3, 5, 7), "abé€中z"); // the wide character covers two cells
    EXPECT_EQ(s.text(3, 1, 4), "    ");
    EXPECT_EQ(s.text(3, 78), "   "); // cut at the end of the row
    EXPECT_EQ(s.cell(8, 3).ch, U'€');
    EXPECT_EQ(s.cell(9, 3).width, 2);
    EXPECT_FALSE(s.cursor_visible());
    EXPECT_NE(s.raw().find("\033[?25l"), std::string::npos);
    EXPECT_NE(s.dump().find(" 3|    abé€中z\n"), std::string::npos) << s.dump();
}

TEST(Harness, KeysReachTheProgramAndChunksAreStamped)
{
    // The terminal is still in its line mode here, where the carriage return sent below becomes
    // the newline that ends `read`. The terminal also echoes abc, so the test looks for "got:abc",
    // which only the script's own printf can produce.
    Session s(shell("printf 'ready'; read x; printf ' got:%s' \"$x\"; read y"));
    ASSERT_TRUE(s.wait_for_text(1, 1, "ready", 5s));
    s.send("abc\r");
    ASSERT_TRUE(s.wait_for_output("got:abc", 5s)) << s.raw();
    ASSERT_FALSE(s.chunks().empty());
    EXPECT_GE(s.chunks().front().at, s.started());
    for (std::size_t i = 1; i < s.chunks().size(); ++i)
        EXPECT_GE(s.chunks()[i].at, s.chunks()[i - 1].at);
}

TEST(Harness, SendsKeysAsTheTerminalWouldInTheProgramsModes)
{
    struct Case {
        const char* name;
        const char* mode; // what the program sets first
        void (*key)(Session&);
        const char* bytes; // as od -tx1 shows them
    };
    const Case cases[] = {
        {"Up", "", [](Session& s) { s.press(e2e::Key::Up); }, "1b 5b 41"},
        {"Up, cursor keys in application mode", "\\033[?1h",
         [](Session& s) { s.press(e2e::Key::Up); }, "1b 4f 41"},
        {"Alt+N", "", [](Session& s) { s.type(U'n', e2e::alt); }, "1b 6e"},
        {"F1", "", [](Session& s) { s.press(e2e::Key::F1); }, "1b 4f 50"},
        {"Enter", "", [](Session& s) { s.press(e2e::Key::Enter); }, "0d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each byte is two hex digits, with a space between bytes: "1b 5b 41" has 8 characters,
        // and (8 + 1) / 3 = 3 bytes; "0d" gives 1. dd must stop after exactly that many, because
        // od prints once its input ends.
        int count = (static_cast<int>(std::strlen(c.bytes)) + 1) / 3;
        // Raw mode hands over each byte without waiting for a line and leaves Enter as 0d; without
        // echo the key itself stays out of the output. The mode sequence is printed before
        // "ready", so the emulator has taken it in by the time the key is pressed.
        Session s(shell(std::string("stty raw -echo; printf '") + c.mode + "ready';" +
                        " dd bs=1 count=" + std::to_string(count) +
                        " 2>/dev/null | od -An -tx1; read x"));
        ASSERT_TRUE(s.wait_for_output("ready", 5s));
        c.key(s);
        EXPECT_TRUE(s.wait_for_output(c.bytes, 5s)) << s.raw();
    }
}

TEST(Harness, AnswersTheProgramsQueries)
{
    // A cursor position report comes back as ESC [ 3 ; 7 R; cat -v shows it readably.
    Session s(
        shell("stty raw -echo; printf '\\033[3;7H\\033[6n';"
              " r=$(dd bs=1 count=6 2>/dev/null); printf '\\033[10;1H'; printf %s \"$r\" | cat -v;"
              " read x"));
    // The test sends nothing itself: while this wait pumps, feed() passes the query to the
    // emulator and writes its answer back. The answer is six bytes, the count dd reads; cat -v
    // shows ESC as ^[, which makes seven characters on the screen.
    EXPECT_TRUE(s.wait_for_text(10, 1, "^[[3;7R", 5s)) << s.dump();
}

TEST(Harness, GivesTheProgramOnlyTheChosenEnvironment)
{
    // Set in the test's own process, so plain inheritance would hand it on. The script's
    // ${...-unset} prints "unset" only when the variable does not exist.
    setenv("E2E_SHOULD_NOT_LEAK", "1", 1);
    Options options = shell("printf '%s|%s|%s|%s|%s' \"$TERM\" \"$LANG\" \"$LC_ALL\" \"$EXTRA\""
                            " \"${E2E_SHOULD_NOT_LEAK-unset}\"; read x");
    // LC_ALL is also set from the default locale; the entry here replaces it, while LANG keeps
    // C.UTF-8.
    options.env = {{"EXTRA", "yes"}, {"LC_ALL", "POSIX"}};
    Session s(options);
    EXPECT_TRUE(s.wait_for_text(1, 1, "xterm-256color|C.UTF-8|POSIX|yes|unset", 5s)) << s.dump();
}

TEST(Harness, ResizeReachesTheProgram)
{
    Session s(shell("stty size; read x; stty size; read y"));
    // stty prints rows before columns, the reverse of the argument order of resize().
    ASSERT_TRUE(s.wait_for_text(1, 1, "25 80", 5s)) << s.dump();
    s.resize(100, 30);
    EXPECT_EQ(s.cols(), 100);
    s.send("\r");
    EXPECT_TRUE(s.wait_for_output("30 100", 5s)) << s.raw();
    // The row still begins with "25 80" and is filled with blanks to the new width; all of it is
    // ASCII, so bytes and cells agree in number.
    EXPECT_EQ(s.text(1).size(), 100u);
}

TEST(Harness, ReportsEveryWayOfEnding)
{
    struct Case {
        const char* name;
        const char* script;
        void (*end)(Session&);
        int status;
    };
    const Case cases[] = {
        {"exit code", "exit 3", [](Session&) {}, 3},
        {"signal", "printf go; read x", [](Session& s) { s.signal(SIGTERM); }, 128 + SIGTERM},
        {"hang-up", "printf go; read x", [](Session& s) { s.close_master(); }, 128 + SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(shell(c.script));
        // The result is not asserted because the first script prints nothing; its wait ends with
        // the hang-up or after 2 s. For the others, "go" shows that the shell is running before it
        // is ended.
        s.wait_for_output("go", 2s);
        // Closing our side makes the kernel send SIGHUP to the shell, which leads the session of
        // its controlling terminal; the expected status is then 128 + 1 = 129.
        c.end(s);
        EXPECT_EQ(s.wait_exit(5s), c.status);
        EXPECT_EQ(s.wait_exit(0s), c.status); // reaped once, remembered
    }
}

TEST(Harness, ReadsTheLastOutputOfAProgramThatHasEnded)
{
    Session s(shell("printf '\\033[5;5Hbye'"));
    // No pump comes before this: wait_exit() itself reads what is left in the terminal after
    // reaping the program, so the text is on the screen when it returns.
    ASSERT_EQ(s.wait_exit(5s), 0);
    EXPECT_EQ(s.text(5, 5, 3), "bye") << s.dump();
}

TEST(Harness, SeesTheTerminalModesTheProgramSets)
{
    // Each digit is printed after the stty before it has finished, so seeing "2" means the raw
    // modes are already in force.
    Session s(shell("printf 1; read x; stty raw -echo; printf 2; read y; stty sane; printf 3;"
                    " read z"));
    ASSERT_TRUE(s.wait_for_output("1", 5s));
    EXPECT_TRUE(e2e::same_modes(s.modes(), s.modes_at_start()));
    s.send("\r");
    ASSERT_TRUE(s.wait_for_output("2", 5s));
    auto raw = s.modes();
    EXPECT_FALSE(e2e::same_modes(raw, s.modes_at_start()));
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u) << e2e::describe(raw);
}

TEST(Harness, LeavesNoProcessBehind)
{
    pid_t pid;
    {
        Session s(shell("sleep 1000"));
        pid = s.pid();
        // Signal 0 delivers nothing and only asks whether the process exists. A killed but
        // unreaped child would still be found, so ESRCH below shows that the destructor has reaped
        // it too.
        ASSERT_EQ(kill(pid, 0), 0);
    }
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(Harness, RunsWithoutATerminal)
{
    // Either check would add "tty" to the output: the first if stdin were a terminal, the second
    // if /dev/tty could be opened, which takes a controlling terminal. cat ends because our end of
    // the input pipe is closed after the write.
    auto run = e2e::run_without_terminal(shell("[ -t 0 ] && echo tty; cat; echo oops >&2; (exec "
                                               "3</dev/tty) 2>/dev/null && echo tty; exit 4"),
                                         "abc", 5s);
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.out, "abc");
    EXPECT_NE(run.err.find("oops"), std::string::npos) << run.err;
}

// A descriptor of ours without close-on-exec, as a test runner's log is (ctest's fd 3): the
// program must not get it, with or without a terminal.
TEST(Harness, GivesTheProgramNoDescriptorOfOursBeyondItsThree)
{
    // dup2 gives a descriptor without close-on-exec, so exec alone would pass it on; the child has
    // to close it before that.
    const int leaked = dup2(STDERR_FILENO, 100);
    ASSERT_EQ(leaked, 100);
    // Every descriptor from 3 up that the shell has open, by a builtin that opens none.
    const std::string list = "fd=3; while [ $fd -lt 1024 ]; do [ -e /proc/$$/fd/$fd ] && "
                             "printf '%s ' $fd; fd=$((fd + 1)); done; echo end";
    Session s(shell(list + "; read x"));
    EXPECT_TRUE(s.wait_for_output("end", 5s)) << s.raw();
    // A descriptor found open would put its number before "end". The terminal turns the newline
    // into CR LF; the pipe below leaves it as it is.
    EXPECT_EQ(s.raw(), "end\r\n");
    const auto run = e2e::run_without_terminal(shell(list), "", 5s);
    EXPECT_EQ(run.out, "end\n");
    close(leaked);
}

TEST(Harness, APumpReturnsWhileTheProgramWritesWithoutPause)
{
    Session s(shell("yes"));
    const auto start = e2e::Clock::now();
    EXPECT_GT(s.pump(5s), 0u);
    // Quiet takes a pump that reads nothing for the whole 100 ms. `yes` keeps each pump busy until
    // the 300 ms are over, which gives false.
    EXPECT_FALSE(s.wait_quiet(100ms, 300ms)) << "the output never paused";
    EXPECT_LT(e2e::Clock::now() - start, 20s) << "a pump did not return in time";
}

// A send longer than the terminal holds, to a program that ends without reading it: the send
// gives up once the program has ended, whether the terminal closed with it or something the
// program started still holds it open.
TEST(Harness, ASendReturnsOnceTheProgramHasEnded)
{
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"the terminal closed", "stty raw -echo; printf go; sleep 0.3; exit 3"},
        {"the terminal held open", "stty raw -echo; printf go; sleep 2 & sleep 0.3; exit 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(shell(c.script));
        ASSERT_TRUE(s.wait_for_output("go", 5s));
        const auto start = e2e::Clock::now();
        // 4 MiB is far more than the terminal takes in unread, so the send has to wait while the
        // shell sleeps. The 10 s allowed are well below the 60 s after which a stalled send
        // throws.
        s.send(std::string(std::size_t{4} << 20, 'x'));
        EXPECT_LT(e2e::Clock::now() - start, 10s) << "the send waited on after the end";
        EXPECT_EQ(s.wait_exit(5s), 3);
    }
}

TEST(Harness, AProgramThatCannotRunIsAnErrorAtOnce)
{
    Options missing;
    missing.program = "/nonexistent/unitmenu";
    try {
        // The failed execve sends its errno through the report pipe, and the constructor throws
        // with the path and that error's text, so the next line is reached only if no error was
        // seen.
        Session s(missing);
        ADD_FAILURE() << "a session started without its program";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent/unitmenu"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find(std::strerror(ENOENT)), std::string::npos)
            << error.what();
    }
    EXPECT_THROW(e2e::run_without_terminal(missing, "", 5s), std::runtime_error);
}

// Running a program without a terminal ignores SIGPIPE only while it writes the input.
TEST(Harness, PutsSigpipeBackAsItWas)
{
    struct sigaction mine {
    }, before{}, after{};
    // A handler of the test's own differs from both the default and the ignored state, so finding
    // it again shows that the earlier setting was restored and not merely reset.
    mine.sa_handler = [](int) {};
    sigaction(SIGPIPE, &mine, &before);
    const auto run = e2e::run_without_terminal(shell("exit 0"), std::string(1 << 20, 'x'), 5s);
    EXPECT_EQ(run.status, 0);
    // One call does both: it puts back the handling from before the test and stores in `after`
    // what was in force until now.
    sigaction(SIGPIPE, &before, &after);
    EXPECT_EQ(after.sa_handler, mine.sa_handler);
}

} // namespace
