// Faults through a handler that puts the terminal back; every other signal through a handler
// that notes it and wakes the main loop through a pipe: one for the requests to end, one for
// job control.
#include "console/terminal/signals.h"

#include <pthread.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string_view>

#include "console/terminal/system.h"

namespace console::signals {

namespace {

// Faults: restored in the handler itself, since the program cannot go on.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Every other signal whose default action ends the process, the real-time ones aside: the main
// loop restores the terminal, then ends as the signal would. SIGPOLL is the name Linux's SIGIO
// also has; where a system has no SIGPOLL, its SIGIO is ignored by default, as SIGPWR is where
// it is not Linux's.
constexpr int ending_signals[] = {
    SIGINT,    SIGTERM,   SIGQUIT, SIGHUP,  SIGUSR1, SIGUSR2,
    SIGALRM,   SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPIPE, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Job control: a new size of the terminal, Ctrl+Z, continued after a stop.
constexpr int job_control_signals[] = {SIGWINCH, SIGTSTP, SIGCONT};

enum class Kind : unsigned char { none, ending, job_control };

// Set up by start(), before any handler is installed, and read by the handlers.
Kind kinds[NSIG];
int pipes[2][2] = {{-1, -1}, {-1, -1}}; // the requests to end, then job control; read, write
bool ignored_at_start[NSIG];
// Every signal the program acts on, the requests to end first, in the order take() gives them.
int taken[NSIG];
int taken_count = 0;
pthread_t program_thread; // the thread that draws; other threads (audio) never write
bool program_thread_known = false;
void (*put_terminal_back)() = nullptr;

// Written by the handlers, read and cleared on the program's thread.
volatile std::sig_atomic_t arrived[NSIG];
volatile std::sig_atomic_t any_arrived = 0;
// Whether each pipe has been written since it was last drained: one byte wakes the loop, and a
// storm of signals (resizes while the terminal takes no output) costs no more writes.
volatile std::sig_atomic_t pipe_written[2] = {0, 0};
// A call that a request to end cuts short, with the place it jumps to.
sigjmp_buf* volatile cut_point = nullptr;
volatile std::sig_atomic_t cutting = 0;

int pipe_of(Kind kind)
{
    return kind == Kind::ending ? 0 : 1;
}

// A signal the program acts on: noted, and the main loop woken by a byte in its pipe, unless one
// is there already.
void on_signal(int signal_number)
{
    const int saved = errno;
    const Kind kind = kinds[signal_number];
    arrived[signal_number] = 1;
    any_arrived = 1;
    const int p = pipe_of(kind);
    if (pipe_written[p] == 0) {
        pipe_written[p] = 1;
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(pipes[p][1], &byte, 1);
    }
    errno = saved;
    if (kind == Kind::ending && cutting) {
        cutting = 0;
        siglongjmp(*cut_point, 1);
    }
}

// Sent by another process with kill() or sigqueue(); abort() and raise() here, and a real
// fault, are the faulting thread's own.
bool sent_from_outside(const siginfo_t* info)
{
    if (info == nullptr || info->si_pid == ::getpid()) return false;
    return info->si_code == SI_USER || info->si_code == SI_QUEUE
#ifdef SI_TKILL
           || info->si_code == SI_TKILL
#endif
        ;
}

// A fault: put the terminal back with async-signal-safe calls only, then let the signal take
// the process as it would have. The same signal sent from outside may land on another thread
// while the program's thread is half-way through a frame; it is passed on to the program's
// thread, which holds it until the frame is out.
void on_fault(int signal_number, siginfo_t* info, void*)
{
    if (sent_from_outside(info) && program_thread_known &&
        !::pthread_equal(::pthread_self(), program_thread)) {
        ::pthread_kill(program_thread, signal_number);
        return;
    }
    // A fault in what follows ends the program as the first one would have.
    struct sigaction fall {};
    fall.sa_handler = SIG_DFL;
    ::sigaction(signal_number, &fall, nullptr);
    if (put_terminal_back) put_terminal_back();
    ::raise(signal_number);
}

void install_fault_handler(int signal_number)
{
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    sigemptyset(&action.sa_mask);
    // NODEFER: the signal raised again in the handler takes the process at once. ONSTACK: a
    // stack overflow leaves no room on the thread's own stack.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    ::sigaction(signal_number, &action, nullptr);
}

void note(int signal_number, Kind kind)
{
    kinds[signal_number] = kind;
    taken[taken_count++] = signal_number;
}

void note_all()
{
    for (int s : ending_signals)
        note(s, Kind::ending);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        note(s, Kind::ending);
#endif
    for (int s : job_control_signals)
        note(s, Kind::job_control);
}

// One call a signal: a request the program was started with ignored (nohup, a background job
// of a shell without job control) is given its SIG_IGN back at once, and should it come in
// between, take() passes over it.
void install_handlers()
{
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < taken_count; ++i)
        sigaddset(&action.sa_mask, taken[i]);
    for (int i = 0; i < taken_count; ++i) {
        const int s = taken[i];
        // Job control lets a call it interrupts go on (RESTART). A request to end cuts a call
        // that waits (EINTR), so that a handler held back until the call returns (as a
        // sanitizer's runtime holds them) still runs: the waits look again, and a write that
        // blocks is cut.
        action.sa_flags = kinds[s] == Kind::job_control ? SA_RESTART : 0;
        struct sigaction before {};
        ::sigaction(s, &action, &before);
        if (before.sa_handler != SIG_IGN) continue;
        ignored_at_start[s] = true;
        ::sigaction(s, &before, nullptr);
    }
}

sigset_t faults()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : fault_signals)
        sigaddset(&set, s);
    return set;
}

[[noreturn]] void cannot_take_signals()
{
    constexpr std::string_view message = "unitmenu: cannot take signals\n";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, message.data(), message.size());
    std::exit(1);
}

void open_pipes()
{
    for (auto& ends : pipes)
        // select() watches only descriptors below FD_SETSIZE.
        if (!system::open_pipe(ends) || ends[0] >= FD_SETSIZE) cannot_take_signals();
}

// The next signal noted, of those `wanted`, and whether any other is still noted afterwards.
// The flag that says one has come is cleared before the look, so that one noted meanwhile sets
// it again.
int next(bool ending_only)
{
    any_arrived = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    int found = 0;
    bool more = false;
    for (int i = 0; i < taken_count; ++i) {
        const int s = taken[i];
        if (arrived[s] == 0) continue;
        if (found != 0 || (ending_only && kinds[s] != Kind::ending)) {
            more = true;
            continue;
        }
        arrived[s] = 0;
        if (!ignored_at_start[s]) found = s;
    }
    if (more) any_arrived = 1;
    return found;
}

bool ending_arrived()
{
    for (int i = 0; i < taken_count; ++i) {
        const int s = taken[i];
        if (kinds[s] == Kind::ending && arrived[s] != 0 && !ignored_at_start[s]) return true;
    }
    return false;
}

void set_action(int signal_number, void (*handler)(int), struct sigaction* before)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, before);
}

void unblock(int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace

void start(void (*terminal_back)())
{
    put_terminal_back = terminal_back;
    program_thread = ::pthread_self();
    program_thread_known = true;
    open_pipes();
    note_all();
    install_alternate_stack();
    for (int s : fault_signals)
        install_fault_handler(s);
    install_handlers();
    // What the parent left blocked (a service manager, a wrapper) would never reach the
    // handlers, and a fault left blocked would take the process without one.
    sigset_t unblocked = faults();
    for (int i = 0; i < taken_count; ++i)
        sigaddset(&unblocked, taken[i]);
    ::pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
}

int ending_descriptor()
{
    return pipes[0][0];
}

int job_control_descriptor()
{
    return pipes[1][0];
}

// Read empty first, then open to a byte again: a signal that comes in between writes none, and
// is seen by the take() that follows every drain.
void drain()
{
    char bytes[64];
    for (int p = 0; p < 2; ++p) {
        while (::read(pipes[p][0], bytes, sizeof bytes) > 0) {}
        std::atomic_signal_fence(std::memory_order_seq_cst);
        pipe_written[p] = 0;
    }
}

int take()
{
    return next(false);
}

int take_ending()
{
    return next(true);
}

bool any_pending()
{
    return any_arrived != 0;
}

bool is_ending(int signal_number)
{
    return signal_number > 0 && signal_number < NSIG && kinds[signal_number] == Kind::ending;
}

void end_as(int signal_number)
{
    set_action(signal_number, SIG_DFL, nullptr);
    unblock(signal_number);
    ::raise(signal_number);
    std::_Exit(128 + signal_number);
}

void stop_as(int signal_number)
{
    // The stop is the signal's default; the program's own handler is put back once continued.
    struct sigaction own {};
    set_action(signal_number, SIG_DFL, &own);
    ::raise(signal_number);
    ::sigaction(signal_number, &own, nullptr);
}

sigset_t all_but_faults()
{
    sigset_t set;
    sigfillset(&set);
    for (int s : fault_signals)
        sigdelset(&set, s);
    return set;
}

void cut_by_ending(sigjmp_buf* point)
{
    if (point == nullptr) {
        cutting = 0;
        return;
    }
    cut_point = point;
    cutting = 1;
    // One that came before is seen here; one that comes from now on jumps from its handler.
    if (ending_arrived()) {
        cutting = 0;
        siglongjmp(*point, 1);
    }
}

void install_alternate_stack()
{
    // Enough for the handler and a sanitizer's own in front of it; given up as the thread ends.
    // Left unfilled: its pages are only touched (faulted in) if a handler ever runs on it.
    constexpr std::size_t size = 1 << 16;
    struct AlternateStack {
        std::unique_ptr<char[]> memory{new char[size]};
        AlternateStack()
        {
            stack_t alternate{};
            alternate.ss_sp = memory.get();
            alternate.ss_size = size;
            ::sigaltstack(&alternate, nullptr);
        }
        ~AlternateStack()
        {
            stack_t none{};
            none.ss_flags = SS_DISABLE;
            ::sigaltstack(&none, nullptr);
        }
        AlternateStack(const AlternateStack&) = delete;
        AlternateStack& operator=(const AlternateStack&) = delete;
    };
    static thread_local AlternateStack stack;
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
