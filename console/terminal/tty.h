// The user's terminal as a device file: its modes (raw while the program runs, the user's own
// at every way out), its size, whether the program may touch it, and writing to it.
#pragma once

#include <string_view>

namespace console::tty {

// Reads the user's modes, to put back at the end; false when standard input has none.
bool save_modes();
// The user's erase character (the key that deletes a character in a shell).
unsigned char erase_character();

// Keys one at a time, unechoed, all eight bits; Ctrl+C and Ctrl+Z still signal. Raw mode is
// recorded only when the terminal took it.
void enter_raw_mode();
// The user's modes back at once (TCSANOW: output that cannot be delivered is not waited for).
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

// Writes all of `bytes`: false when the terminal is gone.
bool write_all(std::string_view bytes);

} // namespace console::tty
