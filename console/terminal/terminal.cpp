// The user's terminal as the PC's console: raw keys in, the screen model out, signals and
// every way out handled so that the terminal is left as the user had it.
#include "console/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <string>

#include "console/terminal/keys.h"
#include "console/terminal/render.h"
#include "console/terminal/speaker.h"
#include "console/terminal/terminfo.h"

namespace console {

namespace {

// What the signal handlers may touch: plain data, set up before any handler is installed.
int signal_pipe[2] = {-1, -1};
struct termios saved_termios;
volatile std::sig_atomic_t raw_active = 0;
char crash_reset[64];
std::size_t crash_reset_length = 0;
pid_t program_thread = 0; // the thread that draws; other threads (audio) never write

// Faults: restored in the handler itself, since the program cannot go on.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Requests to end: the main loop restores the terminal, then ends as the signal would.
constexpr int ending_signals[] = {SIGINT,  SIGTERM, SIGQUIT,   SIGHUP,  SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGXFSZ};
// The terminal's own news: a new size, Ctrl+Z, continued after a stop.
constexpr int terminal_signals[] = {SIGWINCH, SIGTSTP, SIGCONT};

// Only hands the signal's number to the main loop.
void on_signal(int signal_number)
{
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] ssize_t n = ::write(signal_pipe[1], &byte, 1);
    errno = saved_errno;
}

// A fault: put the terminal back with async-signal-safe calls only, then let the signal take
// the process as it would have. The same signal sent from outside may land on another thread
// while the program's thread is half-way through a frame; it is passed on to the program's
// thread, which holds it until the frame is out.
void on_crash(int signal_number, siginfo_t* info, void*)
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
    if (raw_active) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
        [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, crash_reset, crash_reset_length);
        raw_active = 0;
    }
    ::raise(signal_number);
}

// Every signal the program handles, held back while a frame is written so that no handler
// runs in the middle of one.
sigset_t handled_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : crash_signals)
        sigaddset(&set, s);
    for (int s : ending_signals)
        sigaddset(&set, s);
    for (int s : terminal_signals)
        sigaddset(&set, s);
    return set;
}

class SignalsHeld {
  public:
    SignalsHeld()
    {
        const sigset_t set = handled_signals();
        ::pthread_sigmask(SIG_BLOCK, &set, &before_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t before_;
};

void install(int signal_number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
}

// A request the program was started with ignored (nohup, a background job of a shell without
// job control) stays ignored.
void install_unless_ignored(int signal_number)
{
    struct sigaction current {};
    ::sigaction(signal_number, nullptr, &current);
    if (current.sa_handler != SIG_IGN) install(signal_number, on_signal);
}

void install_crash_handler(int signal_number)
{
    struct sigaction action {};
    action.sa_sigaction = on_crash;
    sigemptyset(&action.sa_mask);
    // NODEFER: the signal raised again in the handler takes the process at once.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    ::sigaction(signal_number, &action, nullptr);
}

long long now_ns()
{
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "unitmenu: %s\n", message.c_str());
    std::exit(1);
}

// The terminal's description; one that cannot be used ends the program.
Profile usable_terminal(bool utf8)
{
    const TerminalDescription description = describe_terminal(STDOUT_FILENO, utf8);
    if (!description.refusal.empty()) fail(description.refusal);
    return description.profile;
}

bool locale_is_utf8()
{
    // Only the character type follows the user's locale: numbers keep their '.' point.
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
}

class Terminal final : public Device {
  public:
    Terminal();
    void screen_changed() override;
    int next_key() override;
    void sound(int hertz) override
    {
        flush();
        speaker().sound(hertz);
    }
    void nosound() override
    {
        flush();
        speaker().nosound();
    }
    void delay(int milliseconds) override;
    [[noreturn]] void exit(int status) override;

  private:
    void install_handlers();
    void enter_raw_mode();
    void leave();
    void take_back();
    void read_size();
    void wait(long long deadline_ns);
    void arm_timer(long long deadline_ns);
    void read_keys();
    void decode(bool more_may_follow);
    void handle_signal(int signal_number);
    [[noreturn]] void end_by_signal(int signal_number);
    [[noreturn]] void hang_up();
    void suspend();
    void end_if_asked_while_stopped();
    void flush(std::string_view then = {});
    Speaker& speaker();
    void write_all(std::string_view bytes);

    Profile profile_;
    Renderer renderer_;
    keys::Options key_options_;
    std::string pending_; // bytes of a key sequence not yet complete
    long long pending_since_ns_ = 0;
    long long escape_wait_ns_;
    std::deque<std::uint8_t> queue_;
    std::unique_ptr<Speaker> speaker_;
    std::string out_;
    bool painted_ = false;
    bool frame_due_ = false; // the model has changed since the terminal was last brought to it
    bool hung_up_ = false;
    int timer_ = -1; // fires at the deadline of a wait: poll's own timeout may run late
};

Terminal::Terminal()
    : profile_(usable_terminal(locale_is_utf8())), renderer_(profile_),
      // Over SSH the bytes of one key may arrive further apart.
      escape_wait_ns_((std::getenv("SSH_CONNECTION") || std::getenv("SSH_TTY")) ? 100'000'000LL
                                                                                : 25'000'000LL)
{
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) fail("cannot create a pipe");
    timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (timer_ < 0) fail("cannot create a timer");
    if (::tcgetattr(STDIN_FILENO, &saved_termios) != 0) fail("cannot read the terminal's modes");
    key_options_.erase = saved_termios.c_cc[VERASE];
    key_options_.utf8 = profile_.utf8;

    std::string reset = "\x1b[0m";
    reset += profile_.cursor_off;
    reset += "\x1b[?25h\r\n";
    crash_reset_length = std::min(reset.size(), sizeof crash_reset);
    std::memcpy(crash_reset, reset.data(), crash_reset_length);

    install_handlers();
    enter_raw_mode();
    read_size();
    out_.clear();
    renderer_.start(out_);
    write_all(out_);
}

void Terminal::install_handlers()
{
    program_thread = ::gettid();
    for (int s : crash_signals)
        install_crash_handler(s);
    for (int s : ending_signals)
        install_unless_ignored(s);
    install_unless_ignored(SIGTSTP);
    install(SIGWINCH, on_signal);
    install(SIGCONT, on_signal);
}

void Terminal::enter_raw_mode()
{
    struct termios raw = saved_termios;
    // Enter arrives as 13, as on the PC, not turned into a newline.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    // Ctrl+S and Ctrl+Q are keys, not flow control.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    // All eight bits of each byte, for UTF-8.
    raw.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);
    // No echo and no line editing: the program sees each key as it is typed.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    // Ctrl+V and Ctrl+O are keys too. ISIG stays: Ctrl+C ends the program and Ctrl+Z suspends
    // it, as in any other program.
    raw.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
    // A read returns as soon as one byte is there.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSADRAIN, not TCSAFLUSH: keys typed before the start are kept.
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
    raw_active = 1;
}

// Puts the terminal back: the page stays, colours reset, the cursor as it was, modes restored.
// Any tone stops.
void Terminal::leave()
{
    if (speaker_) speaker_->stop();
    if (!raw_active) return; // the terminal is the user's already: suspended, or left before
    if (!hung_up_) {
        // The last frame and the way back, in one write.
        out_.clear();
        if (painted_) {
            renderer_.render(screen(), out_);
            renderer_.finish(screen(), out_);
        } else {
            out_ += profile_.cursor_off;
        }
        frame_due_ = false;
        write_all(out_);
    }
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_termios);
    raw_active = 0;
}

// After a stop: the terminal may show anything and be in any mode, and its size may have
// changed. Raw mode again, and the whole page.
void Terminal::take_back()
{
    enter_raw_mode();
    read_size();
    out_.clear();
    renderer_.start(out_);
    renderer_.invalidate();
    if (painted_) renderer_.render(screen(), out_);
    frame_due_ = false;
    write_all(out_);
}

void Terminal::read_size()
{
    struct winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
        renderer_.resize(size.ws_col, size.ws_row);
}

// The operations that follow one another without a pause are shown together: the terminal is
// brought to the model before anything waits (a key, a delay, a tone), so nothing the program
// drew is ever held back from the user, and a repaint that ends where it began costs nothing.
void Terminal::screen_changed()
{
    // The user's terminal keeps its content until the program first draws a page.
    if (!painted_ && screen() == Screen{}) return;
    painted_ = true;
    frame_due_ = true;
}

// Brings the terminal to the model, and then writes `then` (the bell), in one write.
void Terminal::flush(std::string_view then)
{
    out_.clear();
    if (frame_due_) renderer_.render(screen(), out_);
    frame_due_ = false;
    out_ += then;
    if (!out_.empty()) write_all(out_);
}

// Made at the first wait, once the first page is out, so that nothing of the sound delays it.
Speaker& Terminal::speaker()
{
    if (!speaker_) speaker_ = open_speaker([this] { flush("\a"); });
    return *speaker_;
}

int Terminal::next_key()
{
    // While the page cannot be seen, keys are held rather than acted on blind.
    while (queue_.empty() || renderer_.too_small())
        wait(-1);
    // Every key is taken with the page drawn so far in front of the user.
    flush();
    const std::uint8_t key = queue_.front();
    queue_.pop_front();
    return key;
}

void Terminal::delay(int milliseconds)
{
    const long long deadline = now_ns() + static_cast<long long>(milliseconds) * 1'000'000LL;
    while (now_ns() < deadline)
        wait(deadline);
}

void Terminal::exit(int status)
{
    leave();
    std::exit(status);
}

// Waits for keys, signals or the deadline (-1: none), whichever comes first, and deals with
// what came. Returns after one round.
void Terminal::wait(long long deadline_ns)
{
    flush();
    if (painted_) speaker();
    long long until = deadline_ns;
    if (!pending_.empty()) {
        const long long escape_deadline = pending_since_ns_ + escape_wait_ns_;
        if (until < 0 || escape_deadline < until) until = escape_deadline;
    }
    arm_timer(until);
    struct pollfd fds[3] = {
        {STDIN_FILENO, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}, {timer_, POLLIN, 0}};
    const int ready = ::poll(fds, 3, -1);
    if (ready < 0) {
        // Interrupted: the caller looks at the clock and comes back. Anything else would
        // fail again at once; the terminal cannot be waited on, which is as good as gone.
        if (errno != EINTR) hang_up();
        return;
    }
    if (fds[1].revents & POLLIN) {
        unsigned char signals[32];
        const ssize_t n = ::read(signal_pipe[0], signals, sizeof signals);
        for (ssize_t i = 0; i < n; ++i)
            handle_signal(signals[i]);
    }
    if (fds[2].revents & POLLIN) {
        std::uint64_t expirations;
        [[maybe_unused]] ssize_t n = ::read(timer_, &expirations, sizeof expirations);
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) read_keys();
    if (!pending_.empty() && now_ns() >= pending_since_ns_ + escape_wait_ns_) decode(false);
}

// Sets the timer to go off at that time on the monotonic clock (-1: never). A poll timeout
// may run late by a thousandth of its length, two milliseconds of a two-second hold; the timer
// keeps to the deadline.
void Terminal::arm_timer(long long deadline_ns)
{
    itimerspec when{};
    if (deadline_ns >= 0) {
        // 0 would disarm the timer: a deadline already past fires at once instead.
        const long long at = std::max(deadline_ns, 1LL);
        when.it_value.tv_sec = static_cast<time_t>(at / 1'000'000'000LL);
        when.it_value.tv_nsec = static_cast<long>(at % 1'000'000'000LL);
    }
    ::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr);
}

// End of input (0) or an error (EIO once the terminal has hung up) means the terminal is gone.
void Terminal::read_keys()
{
    char bytes[4096];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) hang_up();
    if (n <= 0) return;
    if (pending_.empty()) pending_since_ns_ = now_ns();
    pending_.append(bytes, static_cast<std::size_t>(n));
    decode(true);
}

void Terminal::decode(bool more_may_follow)
{
    const keys::Decoded decoded = keys::decode(pending_, more_may_follow, key_options_);
    queue_.insert(queue_.end(), decoded.codes.begin(), decoded.codes.end());
    pending_.erase(0, decoded.consumed);
    if (!more_may_follow) pending_.clear();
    if (!pending_.empty()) pending_since_ns_ = now_ns();
}

void Terminal::handle_signal(int signal_number)
{
    switch (signal_number) {
    case SIGWINCH:
        read_size();
        if (painted_) screen_changed();
        break;
    case SIGTSTP: suspend(); break;
    case SIGCONT:
        // A stop the program did not see coming (SIGSTOP, a debugger): the terminal may have
        // been used meanwhile. After Ctrl+Z, suspend() has taken this one already.
        take_back();
        break;
    default: end_by_signal(signal_number);
    }
}

// Ends the way that signal ends a program, so that the shell sees 128 + its number.
void Terminal::end_by_signal(int signal_number)
{
    leave();
    std::signal(signal_number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal_number);
    std::_Exit(128 + signal_number);
}

// The terminal is gone: nothing can be shown any more, so end quietly as a hang-up ends.
void Terminal::hang_up()
{
    hung_up_ = true;
    end_by_signal(SIGHUP);
}

// Ctrl+Z: the terminal goes back to the shell as the user had it, the program stops, and when
// it is continued it takes the terminal back.
void Terminal::suspend()
{
    leave();
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    // Continued (or never stopped: a process group without a shell to continue it is not
    // stopped by Ctrl+Z).
    install(SIGTSTP, on_signal);
    end_if_asked_while_stopped();
    take_back();
}

// The signals that came while the program was stopped, its own SIGCONT among them. A request
// to end (the shell's `kill %1` sends SIGTERM, then SIGCONT) ends it at once, without painting
// the page over the shell's screen or stopping again for want of the terminal. A new size is
// read when the terminal is taken back.
void Terminal::end_if_asked_while_stopped()
{
    unsigned char signals[32];
    ssize_t n;
    while ((n = ::read(signal_pipe[0], signals, sizeof signals)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (std::ranges::find(ending_signals, signals[i]) != std::end(ending_signals))
                end_by_signal(signals[i]);
}

// One frame, one write(); the signals wait until it is all out, so that nothing a handler
// writes can land inside one of its escape sequences.
void Terminal::write_all(std::string_view bytes)
{
    const SignalsHeld held;
    while (!bytes.empty() && !hung_up_) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            struct pollfd out {
                STDOUT_FILENO, POLLOUT, 0
            };
            ::poll(&out, 1, -1);
        } else {
            hung_up_ = true;
        }
    }
}

} // namespace

Device& terminal()
{
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
        fail("standard input and output must be a terminal");
    static Terminal the_terminal;
    return the_terminal;
}

Device& platform_device()
{
    return terminal();
}

} // namespace console
