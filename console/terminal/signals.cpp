// Faults through a handler, everything else through a signalfd.
#include "console/terminal/signals.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "console/terminal/tty.h"

namespace console::signals {

namespace {

// Faults: restored in the handler itself, since the program cannot go on.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Requests to end: the main loop restores the terminal, then ends as the signal would.
constexpr int ending_signals[] = {SIGINT,  SIGTERM, SIGQUIT,   SIGHUP,  SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGXFSZ};

int signal_fd = -1;
pid_t program_thread = 0; // the thread that draws; other threads (audio) never write

// A fault: put the terminal back with async-signal-safe calls only, then let the signal take
// the process as it would have. The same signal sent from outside may land on another thread
// while the program's thread is half-way through a frame; it is passed on to the program's
// thread, which holds it until the frame is out.
void on_fault(int signal_number, siginfo_t* info, void*)
{
    // kill() from another process; abort() and raise() here are this thread's own faults.
    const bool from_outside = info != nullptr && info->si_code <= 0 && info->si_pid != ::getpid();
    if (from_outside && program_thread != 0 && ::gettid() != program_thread) {
        ::tgkill(::getpid(), program_thread, signal_number);
        return;
    }
    // A fault in what follows ends the program as the first one would have.
    struct sigaction fall {};
    fall.sa_handler = SIG_DFL;
    ::sigaction(signal_number, &fall, nullptr);
    tty::restore_in_handler();
    ::raise(signal_number);
}

void install_fault_handler(int signal_number)
{
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    sigemptyset(&action.sa_mask);
    // NODEFER: the signal raised again in the handler takes the process at once.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    ::sigaction(signal_number, &action, nullptr);
}

// A request the program was started with ignored (nohup, a background job of a shell without
// job control) stays ignored.
bool ignored(int signal_number)
{
    struct sigaction current {};
    ::sigaction(signal_number, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

sigset_t faults()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : fault_signals)
        sigaddset(&set, s);
    return set;
}

// Blocked and read from the descriptor: the requests to end that were not ignored at the
// start, Ctrl+Z unless ignored, a new size, continued after a stop.
sigset_t taken_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : ending_signals)
        if (!ignored(s)) sigaddset(&set, s);
    if (!ignored(SIGTSTP)) sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGWINCH);
    sigaddset(&set, SIGCONT);
    return set;
}

void set_blocked(int how, int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    ::pthread_sigmask(how, &set, nullptr);
}

[[noreturn]] void fail(const char* message)
{
    [[maybe_unused]] ssize_t n =
        ::write(STDERR_FILENO, message, std::char_traits<char>::length(message));
    std::exit(1);
}

} // namespace

void start()
{
    program_thread = ::gettid();
    const sigset_t taken = taken_signals();
    ::pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    signal_fd = ::signalfd(-1, &taken, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signal_fd < 0) fail("unitmenu: cannot take signals\n");
    for (int s : fault_signals)
        install_fault_handler(s);
}

int descriptor()
{
    return signal_fd;
}

int take()
{
    signalfd_siginfo info;
    while (true) {
        const ssize_t n = ::read(signal_fd, &info, sizeof info);
        if (n == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
        if (n < 0 && errno == EINTR) continue;
        return 0;
    }
}

bool is_ending(int signal_number)
{
    return std::ranges::find(ending_signals, signal_number) != std::end(ending_signals);
}

void end_as(int signal_number)
{
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    set_blocked(SIG_UNBLOCK, signal_number);
    std::_Exit(128 + signal_number);
}

void stop_as(int signal_number)
{
    std::raise(signal_number);
    // Blocked until here: taken now, it stops the process, and the call returns once continued.
    set_blocked(SIG_UNBLOCK, signal_number);
    set_blocked(SIG_BLOCK, signal_number);
}

FaultsHeld::FaultsHeld()
{
    const sigset_t set = faults();
    ::pthread_sigmask(SIG_BLOCK, &set, &before_);
}

FaultsHeld::~FaultsHeld()
{
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

} // namespace console::signals
