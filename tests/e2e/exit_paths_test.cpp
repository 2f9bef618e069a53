// Every way the program can end, on the real binary in a pseudo-terminal: the status the shell
// sees, and the terminal left as it was (modes, colours, cursor), with nothing left running.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <poll.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "harness.h"
#include "terminal_checks.h"
#include "tests/sanitizers.h"

using namespace std::chrono_literals;
using e2e::Clock;
using e2e::Duration;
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

// Menu keys the program takes without a pause (the temperature menu and back), after a key that
// is not on the menu: its alert waits, and the program reads what it can meanwhile.
std::string paste_of_menu_keys(std::size_t pairs)
{
    std::string paste = "0";
    for (std::size_t i = 0; i < pairs; ++i)
        paste += "13";
    return paste;
}

// Sends `signal_number` a moment into a paste of 2 MB of menu keys, and sees the program end
// within a bound that working through the paste would far exceed.
void signal_during_a_paste(Session& s, int signal_number)
{
    const pid_t pid = s.pid();
    auto signalled = Clock::now();
    std::thread signaller([&] {
        std::this_thread::sleep_for(300ms);
        signalled = Clock::now();
        ::kill(pid, signal_number);
    });
    e2e::paste(s, paste_of_menu_keys(1'000'000));
    signaller.join();
    s.wait_exit(10s);
    EXPECT_LT(Clock::now() - signalled, 5s) << "the queued keys were worked through first";
}

const ExitPath exit_paths[] = {
    {"key 4", [](Session& s) { s.send("4"); }, 0, true},
    {"Ctrl+C", [](Session& s) { s.send("\x03"); }, 128 + SIGINT, true},
    {"Ctrl+\\", [](Session& s) { s.send("\x1c"); }, 128 + SIGQUIT, true},
    {"SIGINT", [](Session& s) { s.signal(SIGINT); }, 128 + SIGINT, true},
    {"SIGTERM", [](Session& s) { s.signal(SIGTERM); }, 128 + SIGTERM, true},
    {"SIGQUIT", [](Session& s) { s.signal(SIGQUIT); }, 128 + SIGQUIT, true},
    {"SIGHUP", [](Session& s) { s.signal(SIGHUP); }, 128 + SIGHUP, true},
    {"SIGUSR1", [](Session& s) { s.signal(SIGUSR1); }, 128 + SIGUSR1, true},
    // Every signal whose default is to end a process, not only the usual ones.
    {"SIGPIPE", [](Session& s) { s.signal(SIGPIPE); }, 128 + SIGPIPE, true},
    {"SIGPWR", [](Session& s) { s.signal(SIGPWR); }, 128 + SIGPWR, true},
    {"SIGIO", [](Session& s) { s.signal(SIGIO); }, 128 + SIGIO, true},
    {"SIGPROF", [](Session& s) { s.signal(SIGPROF); }, 128 + SIGPROF, true},
    {"SIGSTKFLT", [](Session& s) { s.signal(SIGSTKFLT); }, 128 + SIGSTKFLT, true},
    {"a real-time signal", [](Session& s) { s.signal(SIGRTMIN + 3); }, 128 + SIGRTMIN + 3, true},
    {"SIGRTMAX", [](Session& s) { s.signal(SIGRTMAX); }, 128 + SIGRTMAX, true},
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
    {"SIGTERM during a paste of menu keys", [](Session& s) { signal_during_a_paste(s, SIGTERM); },
     128 + SIGTERM, true},
    {"SIGINT during a paste of menu keys", [](Session& s) { signal_during_a_paste(s, SIGINT); },
     128 + SIGINT, true},
    {"SIGHUP during a paste of menu keys", [](Session& s) { signal_during_a_paste(s, SIGHUP); },
     128 + SIGHUP, true},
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
        EXPECT_TRUE(e2e::nothing_left_by(s.pid()));
        if (!path.terminal_remains) continue;
        EXPECT_TRUE(e2e::left_as_before(s));
        EXPECT_EQ(e2e::last_cursor_shape(s.raw()), "\x1b[0 q") << "cursor shape not put back";
        // Whatever ended the program, the last sequence it sent is complete.
        EXPECT_TRUE(e2e::cut_into_pieces(s.raw()).complete);
    }
}

// On 80x24, where the terminal shows the page's rows 2-25, key 4 and Ctrl+C leave the last page
// on it, the prompt on the row under its text, and the terminal as it was.
TEST_F(ExitPaths, On80x24KeyFourAndCtrlCLeaveThePageAndTheTerminalAsItWas)
{
    struct Case {
        const char* name;
        const char* keys;
        int status;
        const pages::Page& left; // the last page, on the terminal after the end
    };
    const Case cases[] = {
        {"key 4", "4", 0, pages::end_page},
        {"Ctrl+C", "\x03", 128 + SIGINT, pages::main_menu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Options options;
        options.rows = 24;
        Session s(options);
        ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
        s.send(c.keys);
        EXPECT_EQ(s.wait_exit(10s), c.status) << s.dump();
        EXPECT_TRUE(e2e::shows(s, c.left, 0s));
        EXPECT_TRUE(e2e::left_as_before(s));
        EXPECT_EQ(s.cursor(), (e2e::Position{1, c.left.texts.back().row + 1})) << s.dump();
        EXPECT_TRUE(e2e::cut_into_pieces(s.raw()).complete);
    }
}

// With hang-ups ignored (nohup), the end of the terminal shows as a failed read or write: the
// program ends all the same, at once, without spinning on the dead terminal. Also when the
// terminal closes while a long paste is being worked through: the keys it read ahead (up to
// 16 MiB) are dropped, and a paste that ends with key 4 must not be run through to that key
// and end with status 0.
TEST_F(ExitPaths, HangUpIgnoredStillEndsWhenTheTerminalCloses)
{
    struct Case {
        const char* name;
        void (*before_closing)(Session&);
    };
    const Case cases[] = {
        {"waiting for a key", [](Session&) {}},
        {"working through a paste",
         [](Session& s) {
             // Closed past the alert of the paste's first key, while the program works through
             // the keys it has read; far more are pasted than it could read ahead.
             const auto working = Clock::now() + 1500ms;
             const std::string keys = paste_of_menu_keys(12'000'000) + "4";
             EXPECT_LT(e2e::paste(s, keys, 1500ms), keys.size()) << "the paste was taken whole";
             s.wait_until([] { return false; }, working - Clock::now());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Options options;
        options.program = "/bin/sh";
        options.args = {"-c", "trap '' HUP; exec \"$0\"", UNITMENU_BINARY};
        Session s(options);
        ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
        c.before_closing(s);
        const auto closed = Clock::now();
        s.close_master();
        EXPECT_EQ(s.wait_exit(10s), 128 + SIGHUP);
        EXPECT_LT(Clock::now() - closed, 5s) << "the keys read ahead were worked through slowly";
        EXPECT_TRUE(e2e::nothing_left_by(s.pid()));
    }
}

// Signals the parent left blocked (a service manager's, a wrapper's) are the program's to take:
// Ctrl+C, SIGTERM and a resize work as ever.
TEST_F(ExitPaths, SignalsBlockedByTheParentStillEndTheProgram)
{
    struct Case {
        const char* name;
        void (*end)(Session&);
        int status;
    };
    const Case cases[] = {
        {"Ctrl+C", [](Session& s) { s.send("\x03"); }, 128 + SIGINT},
        {"SIGTERM", [](Session& s) { s.signal(SIGTERM); }, 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Options options;
        options.program = "/usr/bin/perl";
        const std::string blocked = std::to_string(SIGINT) + ", " + std::to_string(SIGTERM) + ", " +
                                    std::to_string(SIGWINCH) + ", " + std::to_string(SIGSEGV);
        options.args = {"-e",
                        "use POSIX (); POSIX::sigprocmask(POSIX::SIG_BLOCK(), POSIX::SigSet->new(" +
                            blocked + ")) or exit 98; exec @ARGV or exit 99",
                        UNITMENU_BINARY};
        Session s(options);
        ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
        s.resize(70, 20);
        EXPECT_TRUE(s.wait_for_output("70x20", 5s)) << "a resize is not seen";
        s.resize(80, 25);
        ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
        c.end(s);
        EXPECT_EQ(s.wait_exit(10s), c.status) << s.dump();
        EXPECT_TRUE(e2e::left_as_before(s));
    }
}

// How the program is started: in its own terminal, or as another user (`sudo -u`, `su`), whose
// terminal belongs to the first user and cannot be opened again by its name: its output then
// goes through the descriptors it was given, which block, and which it shares with the shell.
struct Start {
    const char* name;
    std::vector<std::string> wrapper; // the program is run through this; empty: directly
    bool controlling_terminal;
};

const Start starts[] = {
    {"in its own terminal", {}, true},
    {"as another user", {AS_NOBODY}, true},
    {"as another user, not its controlling terminal",
     {AS_NOBODY, "--no-controlling-terminal"},
     false},
};

// A copy of the program that another user can reach, in a folder of its own under /tmp: the
// build may lie in a home that only its owner enters (root's is 0700). Removed at the end.
class ReachableCopy {
  public:
    ReachableCopy()
    {
        std::string folder = "/tmp/unitmenu-as-nobody.XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
            throw std::filesystem::filesystem_error(
                "mkdtemp", folder, std::error_code(errno, std::generic_category()));
        folder_ = folder;
        namespace fs = std::filesystem;
        constexpr auto everyone_runs = fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec;
        fs::permissions(folder_, everyone_runs);
        fs::copy_file(UNITMENU_BINARY, program());
        fs::permissions(program(), everyone_runs);
    }
    ReachableCopy(const ReachableCopy&) = delete;
    ReachableCopy& operator=(const ReachableCopy&) = delete;
    ~ReachableCopy()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string program() const { return (folder_ / "unitmenu").string(); }

  private:
    std::filesystem::path folder_;
};

const std::string& program_for_another_user()
{
    static const ReachableCopy copy;
    static const std::string program = copy.program();
    return program;
}

// Runs the program as `start` says, with TERM set to a terminal without background-colour
// erase, so that every repaint sends each cell.
e2e::Options started(const Start& start)
{
    e2e::Options options;
    options.term = "screen";
    if (!start.wrapper.empty()) {
        options.program = start.wrapper.front();
        options.args.assign(start.wrapper.begin() + 1, start.wrapper.end());
        options.args.push_back(program_for_another_user());
    }
    return options;
}

bool can_start(const Start& start)
{
    if (start.wrapper.empty() || ::geteuid() == 0) return true;
    std::cout << "becoming another user needs root; \"" << start.name << "\" skipped\n";
    return false;
}

// The bytes the program's writes have given the kernel so far, as /proc counts them.
long long bytes_written(pid_t pid)
{
    return e2e::proc_number(pid, "io", "wchar:");
}

// Nothing is read from here on: repaints at sizes larger than the page fill the terminal's
// buffer, until one more brings no more bytes out of the program, held in the middle of a
// frame. False if it never is.
bool stall_output(Session& s, const Start& start)
{
    const auto repaint = [&](int i) {
        s.resize(i % 2 ? 100 : 90, i % 2 ? 40 : 35);
        // The kernel tells only the foreground of a controlling terminal of its new size.
        if (!start.controlling_terminal) s.signal(SIGWINCH);
    };
    for (int i = 0; i < 100; ++i) {
        repaint(i);
        std::this_thread::sleep_for(1ms);
    }
    for (int i = 0; i < 50; ++i) {
        const long long before = bytes_written(s.pid());
        repaint(i);
        std::this_thread::sleep_for(100ms);
        if (bytes_written(s.pid()) == before) return true;
    }
    return false;
}

// Whether the program ends within `timeout` without anything read from the terminal.
bool ends_unread(Session& s, Duration timeout)
{
    for (auto give_up = Clock::now() + timeout; Clock::now() < give_up;) {
        if (e2e::has_ended(s.pid())) return true;
        std::this_thread::sleep_for(10ms);
    }
    return e2e::has_ended(s.pid());
}

// A terminal that takes no more output (frozen, or behind a stalled connection) holds the
// program's writes, but a request to end still ends it at once, whatever descriptor the output
// goes through: the way out gives up on the output it cannot deliver and puts the modes back
// without waiting for it.
TEST_F(ExitPaths, EndingSignalsEndPromptlyWhenTheTerminalTakesNoOutput)
{
    for (const Start& start : starts) {
        if (!can_start(start)) continue;
        for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(start.name) + ", signal " + std::to_string(signal_number));
            Session s(started(start));
            ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
            ASSERT_TRUE(stall_output(s, start)) << "the terminal's buffer never filled";
            s.signal(signal_number);
            EXPECT_TRUE(ends_unread(s, 5s)) << "still waiting for the terminal";
            EXPECT_EQ(s.wait_exit(10s), 128 + signal_number);
            EXPECT_TRUE(e2e::same_modes(s.modes(), s.modes_at_start()));
        }
    }
}

// Once a terminal that took no output reads again, it is left in its own colours, cursor and
// Alt mode: the frame it did not take is dropped, and the reset comes after all else.
TEST_F(ExitPaths, AfterAStallTheResetComesLast)
{
    const std::string reset = std::string("\x1b[0m") + "\x1b[0 q" + "\x1b[?25h" + "\x1b[?1036r";
    for (const Start& start : starts) {
        if (!can_start(start)) continue;
        SCOPED_TRACE(start.name);
        e2e::Options options = started(start);
        options.term = "xterm-kitty"; // no background-colour erase, and the Alt mode
        Session s(options);
        ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
        ASSERT_TRUE(stall_output(s, start)) << "the terminal's buffer never filled";
        s.signal(SIGTERM);
        EXPECT_TRUE(ends_unread(s, 5s)) << "still waiting for the terminal";
        EXPECT_EQ(s.wait_exit(10s), 128 + SIGTERM); // reads what the terminal holds
        // Then a fresh line for the shell's prompt, and nothing else.
        const auto at = s.raw().rfind(reset);
        EXPECT_NE(at, std::string::npos) << "no reset";
        const std::string after = at == std::string::npos ? "" : s.raw().substr(at + reset.size());
        EXPECT_EQ(after.find_first_not_of("\r\n"), std::string::npos)
            << "after the reset: " << testing::PrintToString(after.substr(0, 80));
        EXPECT_TRUE(e2e::left_as_before(s));
        EXPECT_EQ(e2e::last_cursor_shape(s.raw()), "\x1b[0 q");
    }
}

// A sound system that never answers (a hung sound server) holds the audio thread inside its
// open, but no way out waits for it, and the terminal is put back first.
TEST_F(ExitPaths, AHungSoundSystemHoldsNoWayOut)
{
#if !defined(HUNG_ALSA)
    GTEST_SKIP() << "built without ALSA: no sound system to hang";
#else
    // The program loads alsa-lib by its name: a directory where that name is the hung one.
    const auto directory = std::filesystem::temp_directory_path() /
                           ("unitmenu-hung-alsa-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    std::filesystem::remove(directory / "libasound.so.2");
    std::filesystem::create_symlink(HUNG_ALSA, directory / "libasound.so.2");
    struct Case {
        const char* name;
        void (*end)(Session&);
        int status;
    };
    const Case cases[] = {
        {"SIGTERM", [](Session& s) { s.signal(SIGTERM); }, 128 + SIGTERM},
        {"SIGINT", [](Session& s) { s.signal(SIGINT); }, 128 + SIGINT},
        {"SIGHUP", [](Session& s) { s.signal(SIGHUP); }, 128 + SIGHUP},
        {"key 4 after the alert",
         [](Session& s) {
             s.wait_quiet(500ms, 5s); // the alert's 400 ms, and the menu again
             s.send("4");
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Options options;
        options.env = {{"LD_LIBRARY_PATH", directory.string()}};
        Session s(options);
        ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
        s.send("0"); // not on the menu: the alert, whose first tone opens the sound system
        ASSERT_TRUE(s.wait_for_text(25, 20, "THAT'S NOT ON THE MENU,DOPE!!", 5s)) << s.dump();
        c.end(s);
        EXPECT_EQ(s.wait_exit(10s), c.status) << s.dump();
        EXPECT_TRUE(e2e::left_as_before(s));
        EXPECT_TRUE(e2e::nothing_left_by(s.pid()));
    }
    std::filesystem::remove_all(directory);
#endif
}

// An exit() that is not the program's own way out (a library's, say) still leaves the terminal
// as it was.
TEST_F(ExitPaths, AnExitFromElsewhereLeavesTheTerminalAsItWas)
{
    e2e::Options options;
    options.env = {{"LD_PRELOAD", EXIT_AT_FIRST_WAIT}};
    Session s(options);
    EXPECT_EQ(s.wait_exit(10s), 3) << s.dump();
    EXPECT_TRUE(e2e::shows_main_menu(s, 0s)) << "ended before the first page";
    EXPECT_TRUE(e2e::left_as_before(s));
    EXPECT_EQ(e2e::last_cursor_shape(s.raw()), "\x1b[0 q") << "cursor shape not put back";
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

// Where no process or thread can be made (the user's limit of processes reached), the device is
// not tried and there is no audio thread: the program starts all the same, a refused key rings
// the terminal's bell, and key 4 ends it as ever.
TEST(NoProcesses, TheAlertIsTheBellAndTheProgramGoesOn)
{
#if defined(UNITMENU_SANITIZED)
    GTEST_SKIP() << "the sanitizers' runtime needs a thread of its own at the end";
#else
    e2e::Options o;
    o.program = WITHOUT_PROCESSES;
    o.args = {program_for_another_user()};
    Session s(o);
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu)) << s.dump();
    const auto from = s.raw().size();
    s.send("5");
    EXPECT_TRUE(s.wait_for_text(pages::notice.row, pages::notice.col, pages::notice.text, 5s))
        << s.dump();
    EXPECT_TRUE(s.wait_for_output("\a", 5s, from)) << "no bell";
    ASSERT_TRUE(s.wait_until([&] { return e2e::shows(s, e2e::main_menu); }, 5s)) << s.dump();
    s.send("4");
    EXPECT_EQ(s.wait_exit(5s), 0);
    EXPECT_TRUE(e2e::left_as_before(s));
#endif
}

} // namespace
