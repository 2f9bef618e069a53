// Ctrl+Z and the stops of job control: the terminal given back to the shell as the user had
// it, taken back and painted whole on fg, and the kills that may come meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include "harness.h"
#include "terminal_checks.h"

using namespace std::chrono_literals;
using e2e::Options;
using e2e::Session;

namespace {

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
    EXPECT_TRUE(e2e::painted_whole(s, e2e::temperature_menu, from));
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
    EXPECT_TRUE(e2e::painted_whole(s, e2e::main_menu, from));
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
    EXPECT_TRUE(s.wait_until([&] { return e2e::painted_whole(s, e2e::main_menu, from); }, 5s));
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
    EXPECT_TRUE(s.wait_until([&] { return e2e::painted_whole(s, e2e::main_menu, from); }, 5s));
    EXPECT_NE(e2e::process_info(s.pid())->state, 'T');
    EXPECT_FALSE(e2e::same_modes(s.modes(), s.modes_at_start()));
    s.send("4");
    EXPECT_EQ(s.wait_exit(5s), 0);
}

} // namespace
