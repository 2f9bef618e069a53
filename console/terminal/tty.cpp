// The terminal's modes, size, foreground and output.
#include "console/terminal/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/terminal/events.h"
#include "console/terminal/signals.h"

namespace console::tty {

namespace {

// What the crash handler may touch: plain data, set before any handler is installed.
struct termios saved_termios;
// Whether the terminal is in the program's modes. Read by the crash handler on whichever thread
// faulted, the audio thread's included: an atomic, and one without a lock, so safe in a handler.
std::atomic<bool> raw_active = false;
static_assert(std::atomic<bool>::is_always_lock_free);
char crash_reset[128];
std::size_t crash_reset_length = 0;
// The terminal opened again for writing, without blocking: a write never waits unbounded, and
// standard output, which the shell shares, keeps its own flags. Where it cannot be opened again,
// standard output itself, whose writes block: a request to end cuts them short. Below
// FD_SETSIZE, as select() watches it.
int output = STDOUT_FILENO;
bool output_blocks = true;

bool same_terminal(int a, int b)
{
    struct stat sa, sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
           sa.st_rdev == sb.st_rdev;
}

int open_for_output(const char* name)
{
    return name ? ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
}

int open_again(const char* name)
{
    const int fd = open_for_output(name);
    if (fd >= FD_SETSIZE || (fd >= 0 && !same_terminal(fd, STDOUT_FILENO))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Through the program's own descriptor, whatever name the terminal has where the program runs;
// by its name, where /proc is not there; or, where it is the controlling terminal, as /dev/tty,
// which anyone may open: for a terminal that belongs to another user (`sudo -u`, `su`). -1 when
// none of them reaches it.
int open_output()
{
    int fd = open_again("/proc/self/fd/1");
    if (fd < 0) fd = open_again(::ttyname(STDOUT_FILENO));
    if (fd < 0 && ::tcgetsid(STDOUT_FILENO) >= 0) fd = open_for_output("/dev/tty");
    return fd;
}

// The crash reset, without waiting. A terminal that takes nothing more (or, with `drop`, any
// terminal) has what it holds dropped first, so that the reset comes after all else and is not
// held behind it. Async-signal-safe.
void reset_now(bool drop)
{
    fd_set room;
    FD_ZERO(&room);
    FD_SET(output, &room);
    timeval now{};
    if (drop || ::select(output + 1, nullptr, &room, nullptr, &now) != 1)
        ::tcflush(output, TCOFLUSH);
    [[maybe_unused]] ssize_t n = ::write(output, crash_reset, crash_reset_length);
}

// Whether raw mode has taken the keys that signal (ISIG) as bytes.
bool takes_signal_keys = false;

// Taken up again where a request to end interrupts the wait for the output to drain: the loop
// acts on the request once the modes are set.
bool set_modes(int when, const struct termios& modes)
{
    while (::tcsetattr(STDIN_FILENO, when, &modes) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool is_controlling_terminal()
{
    // Fails (ENOTTY) for any terminal but the caller's controlling terminal.
    return ::tcgetpgrp(STDIN_FILENO) >= 0;
}

} // namespace

bool open()
{
    if (::tcgetattr(STDIN_FILENO, &saved_termios) != 0) return false;
    const int fd = open_output();
    output_blocks = fd < 0;
    output = output_blocks ? STDOUT_FILENO : fd;
    return true;
}

unsigned char erase_character()
{
    return saved_termios.c_cc[VERASE];
}

bool enter_raw_mode()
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
    // Except where the terminal is not the program's controlling terminal (started by setsid,
    // say): there the kernel sends their signals to nobody, so the program takes those keys as
    // bytes and acts on them itself.
    takes_signal_keys = (saved_termios.c_lflag & ISIG) && !is_controlling_terminal();
    if (takes_signal_keys) raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    // A read returns as soon as one byte is there.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSADRAIN, not TCSAFLUSH: keys typed before the start are kept.
    if (!set_modes(TCSADRAIN, raw)) return false;
    raw_active = true;
    return true;
}

int signal_typed(std::string_view bytes)
{
    if (!takes_signal_keys) return 0;
    struct SignalKey {
        cc_t character;
        int signal_number;
    };
    const SignalKey keys[] = {{saved_termios.c_cc[VINTR], SIGINT},
                              {saved_termios.c_cc[VQUIT], SIGQUIT}};
    for (char byte : bytes)
        for (const SignalKey& key : keys)
            if (key.character != _POSIX_VDISABLE && static_cast<cc_t>(byte) == key.character)
                return key.signal_number;
    return 0;
}

void restore_modes()
{
    if (raw_active && in_foreground()) set_modes(TCSANOW, saved_termios);
    raw_active = false;
}

bool raw()
{
    return raw_active;
}

void set_crash_reset(std::string_view bytes)
{
    crash_reset_length = std::min(bytes.size(), sizeof crash_reset);
    std::memcpy(crash_reset, bytes.data(), crash_reset_length);
}

void restore_in_handler()
{
    if (!raw_active) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    reset_now(false);
    raw_active = false;
}

Size size()
{
    struct winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
    return {size.ws_col, size.ws_row};
}

bool in_foreground()
{
    const pid_t owner = ::tcgetpgrp(STDIN_FILENO);
    return owner < 0 || owner == ::getpgrp();
}

bool remote_session()
{
    return std::getenv("SSH_CONNECTION") != nullptr || std::getenv("SSH_TTY") != nullptr;
}

void give_up_output()
{
    reset_now(true);
}

ssize_t write_cut_by_ending(int fd, std::string_view bytes)
{
    sigjmp_buf cut;
    if (sigsetjmp(cut, 1) != 0) {
        errno = EINTR;
        return -1;
    }
    signals::cut_by_ending(&cut);
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    const int error = errno;
    signals::cut_by_ending(nullptr);
    errno = error;
    return n;
}

// Without blocking, each write goes first and the wait only when the terminal has no room.
// Standard output, which blocks, is written once the terminal has room, and through a write
// that a request to end cuts short should the terminal stop taking the bytes midway.
Written write_all(std::string_view bytes, int interrupt, int timeout_ms)
{
    const long long give_up =
        timeout_ms < 0 ? -1 : events::now_ns() + static_cast<long long>(timeout_ms) * 1'000'000LL;
    bool wait_first = output_blocks;
    while (!bytes.empty()) {
        if (wait_first) {
            events::Watch watches[2] = {{output, false, true, false},
                                        {interrupt, true, false, false}};
            const int ready = events::wait(watches, give_up);
            if (ready < 0 && errno != EINTR) return Written::gone;
            if (watches[1].ready) return Written::interrupted;
            if (ready == 0) return Written::timed_out;
            if (!watches[0].ready) continue;
        }
        const ssize_t n = output_blocks ? write_cut_by_ending(output, bytes)
                                        : ::write(output, bytes.data(), bytes.size());
        wait_first = output_blocks;
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            if (output_blocks) return Written::interrupted;
            continue;
        }
        if (n == 0 || errno != EAGAIN) return Written::gone;
        wait_first = true;
    }
    return Written::all;
}

} // namespace console::tty
