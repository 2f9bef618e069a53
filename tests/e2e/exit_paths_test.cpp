// Every way the program can end, on the real binary in a pseudo-terminal: the status the shell
// sees, and the terminal left as it was (modes, colours, cursor), with nothing left running.
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

#include "harness.h"
#include "terminal_checks.h"
#include "tests/sanitizers.h"

using namespace std::chrono_literals;
using e2e::Session;

namespace {

class ExitPaths : public ::testing::Test {
  protected:
    void SetUp() override { e2e::no_core_files(); }
};

struct ExitPath {
    const char* name;
    void (*end)(Session&);
    int status;
    bool terminal_remains; // false: the terminal is gone, nothing is left to look at
};

const ExitPath exit_paths[] = {
    {"key 4", [](Session& s) { s.send("4"); }, 0, true},
    {"Ctrl+C", [](Session& s) { s.send("\x03"); }, 128 + SIGINT, true},
    {"Ctrl+\\", [](Session& s) { s.send("\x1c"); }, 128 + SIGQUIT, true},
    {"SIGINT", [](Session& s) { s.signal(SIGINT); }, 128 + SIGINT, true},
    {"SIGTERM", [](Session& s) { s.signal(SIGTERM); }, 128 + SIGTERM, true},
    {"SIGQUIT", [](Session& s) { s.signal(SIGQUIT); }, 128 + SIGQUIT, true},
    {"SIGHUP", [](Session& s) { s.signal(SIGHUP); }, 128 + SIGHUP, true},
    {"SIGUSR1", [](Session& s) { s.signal(SIGUSR1); }, 128 + SIGUSR1, true},
    {"SIGSEGV from outside", [](Session& s) { s.signal(SIGSEGV); }, 128 + SIGSEGV, true},
    {"SIGABRT from outside", [](Session& s) { s.signal(SIGABRT); }, 128 + SIGABRT, true},
    {"SIGBUS from outside", [](Session& s) { s.signal(SIGBUS); }, 128 + SIGBUS, true},
    {"SIGTERM during the alert",
     [](Session& s) {
         s.send("0"); // not on the menu: the notice and the 400 ms alert
         s.wait_until([&] { return e2e::shows_text(s, pages::notice); }, 5s);
         s.signal(SIGTERM);
     },
     128 + SIGTERM, true},
    {"SIGTERM while the page waits for a larger terminal",
     [](Session& s) {
         s.resize(70, 20);
         s.wait_for_output("70x20", 5s);
         s.signal(SIGTERM);
     },
     128 + SIGTERM, true},
    {"closing the terminal", [](Session& s) { s.close_master(); }, 128 + SIGHUP, false},
};

// ThreadSanitizer takes faults over with handlers of its own, and a fault sent from outside to
// the sound thread ends the program in its runtime instead of ours: in that build only the
// faults are left out.
#ifdef UNITMENU_THREAD_SANITIZED
constexpr bool faults_are_ours = false;
#else
constexpr bool faults_are_ours = true;
#endif

bool is_fault(const ExitPath& path)
{
    return path.status == 128 + SIGSEGV || path.status == 128 + SIGABRT ||
           path.status == 128 + SIGBUS;
}

TEST_F(ExitPaths, EachEndsWithItsStatusAndLeavesTheTerminalAsItWas)
{
    for (const ExitPath& path : exit_paths) {
        SCOPED_TRACE(path.name);
        if (!faults_are_ours && is_fault(path)) continue;
        Session s;
        ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
        ASSERT_FALSE(e2e::same_modes(s.modes(), s.modes_at_start())) << "not in raw mode";
        path.end(s);
        EXPECT_EQ(s.wait_exit(10s), path.status) << s.dump();
        EXPECT_TRUE(e2e::processes_left_by(s.pid()).empty());
        if (!path.terminal_remains) continue;
        EXPECT_TRUE(e2e::left_as_before(s));
        EXPECT_EQ(e2e::last_cursor_shape(s.raw()), "\x1b[0 q") << "cursor shape not put back";
        // Whatever ended the program, the last sequence it sent is complete.
        EXPECT_TRUE(e2e::cut_into_pieces(s.raw()).complete);
    }
}

// With hang-ups ignored (nohup), the end of the terminal shows as a failed read: the program
// ends all the same, at once, without spinning on the dead terminal.
TEST_F(ExitPaths, HangUpIgnoredStillEndsWhenTheTerminalCloses)
{
    e2e::Options options;
    options.program = "/bin/sh";
    options.args = {"-c", "trap '' HUP; exec \"$0\"", UNITMENU_BINARY};
    Session s(options);
    ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
    s.close_master();
    EXPECT_EQ(s.wait_exit(5s), 128 + SIGHUP);
    EXPECT_TRUE(e2e::processes_left_by(s.pid()).empty());
}

// A fault sent while a frame is on its way waits for the frame to end: the reset that follows
// never lands inside it. The test stops reading, so that the terminal fills up and the program is
// caught in the middle of writing a frame; on a terminal without background-colour erase at a
// larger size, every frame repaints all 2000 cells of the page one by one.
TEST_F(ExitPaths, FaultWhileAFrameIsHalfWrittenWaitsForItsEnd)
{
    if (!faults_are_ours) GTEST_SKIP() << "ThreadSanitizer handles faults its own way";
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        e2e::Options options;
        options.term = "screen";
        Session s(options);
        ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
        for (int i = 0; i < 60; ++i) {
            s.resize(i % 2 ? 100 : 90, i % 2 ? 40 : 35);
            std::this_thread::sleep_for(2ms);
        }
        s.signal(SIGSEGV);
        ASSERT_EQ(s.wait_exit(10s), 128 + SIGSEGV);
        const auto reset = s.raw().rfind("\x1b[0m");
        ASSERT_NE(reset, std::string::npos);
        EXPECT_TRUE(e2e::cut_into_pieces(std::string_view(s.raw()).substr(0, reset)).complete)
            << "the reset cut a sequence: ..."
            << testing::PrintToString(s.raw().substr(reset > 40 ? reset - 40 : 0, 60));
        // Each frame starts by erasing the screen: a frame cut short leaves the page's last
        // rows blank.
        EXPECT_TRUE(e2e::shows_text(s, pages::main_menu.prompt())) << s.dump();
        EXPECT_EQ(s.cell(80, 25).bg, e2e::Colour::indexed(4)) << s.dump();
        EXPECT_TRUE(e2e::left_as_before(s));
    }
}

} // namespace
