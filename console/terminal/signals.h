// The program's signals. A fault runs a handler that puts the terminal back before the signal
// takes the process. Every other signal the program acts on is held blocked on every thread and
// read from a file descriptor in the main loop, so that no handler runs in the middle of the
// program's work and none can be delivered late.
#pragma once

#include <csignal>

namespace console::signals {

// Installs the fault handlers and opens the descriptor. On the program's thread, before any
// other thread starts: threads started later inherit the blocked signals.
void start();
// Readable when a signal has come.
int descriptor();
// The next signal that has come, without waiting; 0 when none has.
int take();
// A request to end the program (Ctrl+C, SIGTERM, a hang-up, ...), as opposed to the terminal's
// news (a new size, Ctrl+Z, continued).
bool is_ending(int signal_number);
// Ends the process as that signal ends it, so that the shell sees 128 + its number.
[[noreturn]] void end_as(int signal_number);
// Stops the process as that signal stops it, and returns once it is continued (at once when
// nobody could continue it: a process group without a shell).
void stop_as(int signal_number);

// Holds back the faults sent from outside while a frame is written, so that the crash handler's
// reset never lands inside one of its escape sequences.
class FaultsHeld {
  public:
    FaultsHeld();
    ~FaultsHeld();
    FaultsHeld(const FaultsHeld&) = delete;
    FaultsHeld& operator=(const FaultsHeld&) = delete;

  private:
    sigset_t before_;
};

} // namespace console::signals
