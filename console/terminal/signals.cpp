// Faults through a handler, everything else through two signalfds; the requests to end also
// through a handler while a write that would block waits for the terminal.
#include "console/terminal/signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace console::signals {

namespace {

// Faults: restored in the handler itself, since the program cannot go on.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Every other signal whose default action ends the process, the real-time ones aside: the main
// loop restores the terminal, then ends as the signal would.
constexpr int ending_signals[] = {SIGINT,  SIGTERM, SIGQUIT,   SIGHUP,  SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGXFSZ,
                                  SIGPIPE, SIGPWR,  SIGIO,     SIGPROF, SIGSTKFLT};
// Job control: a new size of the terminal, Ctrl+Z, continued after a stop.
constexpr int job_control_signals[] = {SIGWINCH, SIGTSTP, SIGCONT};

int ending_fd = -1;
int job_control_fd = -1;
sigset_t ending_set;      // the requests to end the program takes
sigset_t taken_set;       // every signal read from the descriptors
pid_t program_thread = 0; // the thread that draws; other threads (audio) never write
void (*put_terminal_back)() = nullptr;

// A request to end that interrupted a write, taken by its handler rather than from the
// descriptor: take() gives it first. Written and read on the program's thread alone.
volatile std::sig_atomic_t interrupted_by = 0;
// The descriptor an interruptible write is about to use or using; -1 when none is.
volatile std::sig_atomic_t writing_to = -1;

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

// A request the program was started with ignored (nohup, a background job of a shell without
// job control) stays ignored. The program never changes these dispositions, so the look is
// taken when such a signal comes, not for every signal at the start: blocked, an ignored signal
// is still queued, and is dropped as it is read.
bool ignored(int signal_number)
{
    struct sigaction current {};
    ::sigaction(signal_number, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

bool is_real_time(int signal_number)
{
    return signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
}

std::vector<int> all_ending_signals()
{
    std::vector<int> all(std::begin(ending_signals), std::end(ending_signals));
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        all.push_back(s);
    return all;
}

sigset_t set_of(const std::vector<int>& signal_numbers)
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : signal_numbers)
        sigaddset(&set, s);
    return set;
}

sigset_t faults()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : fault_signals)
        sigaddset(&set, s);
    return set;
}

// A request to end while a write waits for the terminal: the write is cut short, and the
// request kept for take(). Come before the write has begun, it would not cut it: the write's
// descriptor is swapped for one that takes no writes (the signal descriptor), so that the write
// fails at once instead of waiting.
void on_ending_while_writing(int signal_number)
{
    if (interrupted_by == 0) interrupted_by = signal_number;
    if (writing_to >= 0) ::dup2(ending_fd, writing_to);
}

// Once, at the first interruptible write: most runs never make one. Outside such a write the
// requests to end stay blocked, and the handler is never run.
void install_interrupting_handler()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = on_ending_while_writing;
    action.sa_mask = ending_set;
    action.sa_flags = 0; // no SA_RESTART: the write is cut, not taken up again
    for (int s = 1; s < NSIG; ++s)
        if (sigismember(&ending_set, s) == 1 && !ignored(s)) ::sigaction(s, &action, nullptr);
}

int take_interrupting()
{
    const int signal_number = interrupted_by;
    interrupted_by = 0;
    return signal_number;
}

int open_descriptor(const sigset_t& set)
{
    const int fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) {
        constexpr std::string_view message = "unitmenu: cannot take signals\n";
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, message.data(), message.size());
        std::exit(1);
    }
    return fd;
}

int read_one(int fd)
{
    signalfd_siginfo info;
    while (true) {
        const ssize_t n = ::read(fd, &info, sizeof info);
        if (n == static_cast<ssize_t>(sizeof info)) {
            const int signal_number = static_cast<int>(info.ssi_signo);
            if (ignored(signal_number)) continue;
            return signal_number;
        }
        if (n < 0 && errno == EINTR) continue;
        return 0;
    }
}

void set_blocked(int how, int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    ::pthread_sigmask(how, &set, nullptr);
}

} // namespace

void start(void (*terminal_back)())
{
    put_terminal_back = terminal_back;
    program_thread = ::gettid();
    ending_set = set_of(all_ending_signals());
    const sigset_t& ending = ending_set;
    const sigset_t job_control =
        set_of({std::begin(job_control_signals), std::end(job_control_signals)});
    sigemptyset(&taken_set);
    sigorset(&taken_set, &ending, &job_control);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &taken_set, &before);
    ending_fd = open_descriptor(ending);
    job_control_fd = open_descriptor(job_control);
    install_alternate_stack();
    for (int s : fault_signals)
        install_fault_handler(s);
    // A fault the parent left blocked would take the process without the handler; most
    // parents block none, and then the call is spared.
    const sigset_t fault_set = faults();
    if (std::any_of(std::begin(fault_signals), std::end(fault_signals),
                    [&](int s) { return sigismember(&before, s) == 1; }))
        ::pthread_sigmask(SIG_UNBLOCK, &fault_set, nullptr);
}

int ending_descriptor()
{
    return ending_fd;
}

int job_control_descriptor()
{
    return job_control_fd;
}

int take()
{
    if (const int s = take_ending()) return s;
    return read_one(job_control_fd);
}

int take_ending()
{
    if (const int s = take_interrupting()) return s;
    return read_one(ending_fd);
}

// Called before every key: one system call and a few words compared, however many keys are
// queued. Word by word: glibc's sigisemptyset() does not see the real-time signals, and a
// sigismember() per signal costs a call each.
bool any_pending()
{
    if (interrupted_by != 0) return true;
    // The kernel fills only the words of the set it knows; the rest must not hold garbage.
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    using Words = std::array<unsigned long, sizeof(sigset_t) / sizeof(unsigned long)>;
    Words pending_words, taken_words;
    std::memcpy(pending_words.data(), &pending, sizeof pending);
    std::memcpy(taken_words.data(), &taken_set, sizeof taken_set);
    for (std::size_t i = 0; i < pending_words.size(); ++i)
        if ((pending_words[i] & taken_words[i]) != 0) return true;
    return false;
}

bool is_ending(int signal_number)
{
    return is_real_time(signal_number) ||
           std::ranges::find(ending_signals, signal_number) != std::end(ending_signals);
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
    sigset_t before;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &before);
    std::raise(signal_number);
    // Taken now if it was blocked: it stops the process, and the call returns once continued.
    set_blocked(SIG_UNBLOCK, signal_number);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

sigset_t all_but_faults()
{
    sigset_t set;
    sigfillset(&set);
    for (int s : fault_signals)
        sigdelset(&set, s);
    return set;
}

ssize_t write_interruptibly(int fd, std::string_view bytes)
{
    install_interrupting_handler();
    // A descriptor of the write's own, for the handler to swap: `fd` itself stays as it is.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return -1;
    writing_to = own;
    sigset_t before;
    ::pthread_sigmask(SIG_UNBLOCK, &ending_set, &before);
    const ssize_t n = interrupted_by == 0 ? ::write(own, bytes.data(), bytes.size()) : -1;
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    writing_to = -1;
    ::close(own);
    if (interrupted_by != 0) {
        errno = EINTR;
        return -1;
    }
    errno = error;
    return n;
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
