// The user's terminal as a device file: its modes (raw while the program runs, the user's own
// at every way out), its size, whether the program may touch it, and writing to it.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace console::tty {

// Reads the user's modes, to put back at the end, and opens the terminal for writing; false
// when standard input has no modes.
bool open();
// The user's erase character (the key that deletes a character in a shell).
unsigned char erase_character();

// Keys one at a time, unechoed, all eight bits; Ctrl+C and Ctrl+Z still signal, except where the
// terminal is not the program's controlling terminal (then the keys come as bytes: see
// signal_typed). Raw mode is recorded only when the terminal took it; false when it did not.
bool enter_raw_mode();
// Where raw mode takes the keys that signal as bytes, the signal the first of them in `bytes`
// stands for, as the kernel would send it: SIGINT for the user's interrupt character (Ctrl+C),
// SIGQUIT for the quit character (Ctrl+\); 0 for none. The suspend character (Ctrl+Z) is left
// a key: nobody could continue a program that stopped for it.
int signal_typed(std::string_view bytes);
// The user's modes back, at once: output the terminal has not taken yet is not waited for.
// Once the terminal belongs to another job, it is that job's shell's to set, and is left alone.
void restore_modes();
// Whether the terminal is in the program's modes, and so must be put back at the way out.
bool raw();

// What a crash writes after restoring the modes: colours and cursor as the user had them.
void set_crash_reset(std::string_view bytes);
// The modes and the crash reset, with async-signal-safe calls only; for the crash handler.
void restore_in_handler();

struct Size {
    int columns = 0;
    int rows = 0;
};
// The terminal's size; zero when it cannot be read.
Size size();

// Whether the program's process group owns the terminal; one not the controlling terminal of
// the program's session has no owner and counts as owned.
bool in_foreground();

// Whether the terminal is reached over SSH: the user sits at another machine, further away in
// time, and away from this one's sound device.
bool remote_session();

enum class Written {
    all,
    gone,        // the terminal has hung up: nothing can be written any more
    interrupted, // `interrupt` became readable while the terminal did not take the bytes
    timed_out,   // the terminal took no more within the time given
};
// Writes all of `bytes`, waiting while the terminal takes no more (a frozen terminal, a stalled
// connection) until `interrupt` is readable (-1: no such descriptor) or `timeout_ms` has passed
// (-1: no limit). A request to end cuts the wait short whichever way the terminal is written;
// where it cannot be written without blocking (it belongs to another user and is not the
// controlling terminal), `timeout_ms` bounds only the waits for room, not a write the terminal
// stops taking midway.
Written write_all(std::string_view bytes, int interrupt, int timeout_ms);
// Writes `bytes` to `fd` as write() does, on a descriptor that blocks (standard output itself,
// whose flags the shell shares, so that they are not the program's to change), but a request to
// end that comes before or while the write waits cuts it short: it then fails with EINTR (some
// of the bytes may have gone out), and signals::take() gives the request. On the program's
// thread, once signals::start() has run.
ssize_t write_cut_by_ending(int fd, std::string_view bytes);
// For a terminal that took no more: drops what it has not taken yet (the frame cut short among
// it), then writes the crash reset without waiting, so that a terminal that reads again ends in
// its own colours, cursor and modes, the shell's prompt on a line of its own.
void give_up_output();

} // namespace console::tty
