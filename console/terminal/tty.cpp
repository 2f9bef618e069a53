// The terminal's modes, size, foreground and output.
#include "console/terminal/tty.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace console::tty {

namespace {

// What the crash handler may touch: plain data, set before any handler is installed.
struct termios saved_termios;
// Whether the terminal is in the program's modes. Read by the crash handler on whichever thread
// faulted, the audio thread's included: an atomic, and one without a lock, so safe in a handler.
std::atomic<bool> raw_active = false;
static_assert(std::atomic<bool>::is_always_lock_free);
char crash_reset[64];
std::size_t crash_reset_length = 0;

} // namespace

bool save_modes()
{
    return ::tcgetattr(STDIN_FILENO, &saved_termios) == 0;
}

unsigned char erase_character()
{
    return saved_termios.c_cc[VERASE];
}

void enter_raw_mode()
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
    raw_active = true;
}

void restore_modes()
{
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_termios);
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
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, crash_reset, crash_reset_length);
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

bool write_all(std::string_view bytes)
{
    while (!bytes.empty()) {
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
            return false;
        }
    }
    return true;
}

} // namespace console::tty
