// The fault handler on a real pseudo-terminal: a fault that leaves no stack to run on still puts
// the terminal's modes back, on the program's thread and on a thread that took its own stack.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "console/terminal/events.h"
#include "console/terminal/signals.h"
#include "console/terminal/tty.h"
#include "tests/sanitizers.h"

namespace {

using namespace console;

// Calls itself until the stack is gone; the array and the sum keep the compiler from making a
// loop of it, and the limit, never reached, from seeing a recursion without end.
volatile int depth_limit = 1 << 30;
int overflow(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth >= depth_limit) return frame[0];
    return overflow(depth + 1) + frame[0];
}

// In a child whose terminal is the pseudo-terminal's other end: raw mode, then the overflow.
[[noreturn]] void overflow_in_raw_mode(int terminal, bool on_another_thread)
{
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::setsid();
    ::ioctl(terminal, TIOCSCTTY, 0);
    ::dup2(terminal, STDIN_FILENO);
    ::dup2(terminal, STDOUT_FILENO);
    if (!tty::open()) ::_exit(90);
    signals::start(tty::restore_in_handler);
    if (!tty::enter_raw_mode()) ::_exit(91);
    if (on_another_thread) {
        std::thread([] {
            signals::install_alternate_stack();
            overflow(0);
        }).join();
    } else {
        overflow(0);
    }
    ::_exit(92);
}

TEST(Signals, AStackOverflowStillPutsTheTerminalBack)
{
#ifdef UNITMENU_SANITIZED
    GTEST_SKIP() << "the sanitizers take stack overflows over with handlers of their own";
#endif
    for (const bool on_another_thread : {false, true}) {
        SCOPED_TRACE(on_another_thread ? "another thread" : "the program's thread");
        int master = -1;
        int terminal = -1;
        ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
        termios before{};
        ASSERT_EQ(::tcgetattr(terminal, &before), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) overflow_in_raw_mode(terminal, on_another_thread);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "ended with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        termios after{};
        ASSERT_EQ(::tcgetattr(terminal, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << "raw mode left on";
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        ::close(master);
        ::close(terminal);
    }
}

// The look before every key: each signal the program takes shows, a real-time one among them,
// and one it leaves to its default does not; each wakes its own pipe, until drained. In a
// child, as start() installs handlers for good.
TEST(Signals, AnyPendingSeesEachSignalTakenAndNoOther)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signals::start(nullptr);
        int step = 10;
        const auto expect = [&step](bool pending) {
            if (signals::any_pending() != pending) ::_exit(step);
            ++step;
        };
        const auto woken = [&step](bool ending, bool job_control) {
            if (events::readable(signals::ending_descriptor()) != ending ||
                events::readable(signals::job_control_descriptor()) != job_control)
                ::_exit(step);
            ++step;
        };
        expect(false);
        woken(false, false);
        for (const int signal_number : {SIGUSR1, SIGRTMIN + 3, SIGRTMAX, SIGWINCH}) {
            ::raise(signal_number); // noted by its handler: it waits for take()
            expect(true);
            woken(signal_number != SIGWINCH, signal_number == SIGWINCH);
            signals::drain();
            woken(false, false);
            expect(true);
            if (signals::take() != signal_number) ::_exit(step);
            expect(false);
        }
        ::raise(SIGCHLD); // left to its default (ignored): not the program's
        expect(false);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the look that failed (10: the first)";
}

// A signal the program was started with ignored (nohup's hang-up, a background job's Ctrl+C)
// is never given, whichever descriptor it would come through; the others still are, in order.
TEST(Signals, ThoseStartedIgnoredStayIgnored)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int started_ignored[] = {SIGHUP, SIGINT, SIGRTMIN + 5, SIGTSTP};
        for (const int signal_number : started_ignored)
            std::signal(signal_number, SIG_IGN);
        signals::start(nullptr);
        int step = 10;
        for (const int signal_number : started_ignored) {
            ::raise(signal_number);
            if (signals::take() != 0) ::_exit(step);
            ++step;
        }
        ::raise(SIGHUP);
        ::raise(SIGTERM);
        if (signals::take_ending() != SIGTERM) ::_exit(step);
        ++step;
        ::raise(SIGINT);
        ::raise(SIGWINCH);
        if (signals::take() != SIGWINCH) ::_exit(step);
        ++step;
        if (signals::take() != 0 || signals::any_pending()) ::_exit(step);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed (10: the first)";
}

// A write to a descriptor that blocks, cut short by a request to end whenever it comes: before
// the write begins (the race a plain unblocked write would lose) or while it waits. Neither a
// signal the program was started with ignored nor a resize cuts it; the resize is given after
// the request. In a child, on a full pipe.
TEST(Signals, ARequestToEndCutsAWriteThatWaits)
{
    enum class Sent { before_the_write, while_it_waits };
    struct Case {
        const char* name;
        Sent sent;
        int first = 0;       // sent while the write waits, before the request; 0: none
        int given_after = 0; // what take() gives once the request is taken
    };
    const Case cases[] = {
        {"a request that came before the write", Sent::before_the_write},
        {"a request while the write waits", Sent::while_it_waits},
        {"a hang-up started ignored, then a request", Sent::while_it_waits, SIGHUP},
#ifndef UNITMENU_THREAD_SANITIZED
        // The thread sanitizer runs a handler only once the call it came in has returned, and
        // drops those still waiting when one of them jumps out: the resize's, here.
        {"a resize, then a request", Sent::while_it_waits, SIGWINCH, SIGWINCH},
#endif
    };
    using namespace std::chrono_literals;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGHUP, SIG_IGN);
            signals::start(nullptr);
            int full[2];
            if (::pipe(full) != 0) ::_exit(90);
            // Filled without blocking, then made to block, as standard output does.
            ::fcntl(full[1], F_SETFL, O_NONBLOCK);
            while (::write(full[1], "x", 1) == 1) {}
            ::fcntl(full[1], F_SETFL, 0);
            if (c.sent == Sent::before_the_write) ::raise(SIGTERM);
            ::alarm(10); // a write never cut by SIGTERM is by SIGALRM, and told apart (92)
            [[maybe_unused]] ssize_t told = ::write(ready[1], "r", 1);
            if (tty::write_cut_by_ending(full[1], "more") != -1 || errno != EINTR) ::_exit(91);
            if (signals::take_ending() != SIGTERM) ::_exit(92);
            if (signals::take() != c.given_after) ::_exit(93);
            ::_exit(0);
        }
        ::close(ready[1]);
        char r;
        ASSERT_EQ(::read(ready[0], &r, 1), 1);
        ::close(ready[0]);
        if (c.sent != Sent::before_the_write) {
            std::this_thread::sleep_for(100ms); // the child is in the write by now
            if (c.first != 0) {
                ::kill(child, c.first);
                std::this_thread::sleep_for(100ms);
            }
            ::kill(child, SIGTERM);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "90: no pipe, 91: not cut, 92: not the request, "
                                             "93: not what came after";
    }
}

} // namespace
