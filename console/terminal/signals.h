// The program's signals. A fault runs a handler that puts the terminal back before the signal
// takes the process. Every other signal the program acts on is held blocked on every thread and
// read from descriptors in the main loop, so that no handler runs in the middle of the
// program's work and none can be delivered late.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <string_view>

namespace console::signals {

// Installs the fault handlers, which put the terminal back with `put_terminal_back` (async-
// signal-safe calls only) before the fault takes the process, and opens the descriptors. On
// the program's thread, before any other thread starts: threads started later inherit the
// blocked signals.
void start(void (*put_terminal_back)());
// Readable when a request to end the program has come: Ctrl+C, SIGTERM, a hang-up, and every
// other signal whose default is to end a process. One the program was started with ignored
// makes it readable too, and is dropped by take() and take_ending().
int ending_descriptor();
// Readable when a job-control signal has come: the terminal's new size, Ctrl+Z, continued after
// a stop.
int job_control_descriptor();
// The next signal that has come, requests to end first, without waiting; 0 when none has.
// Signals the program was started with ignored are passed over.
int take();
// The next request to end, without waiting; 0 when none has. Job control is left for later.
int take_ending();
// Whether a signal has come that take() may give, in one cheap look.
bool any_pending();
bool is_ending(int signal_number);
// Ends the process as that signal ends it, so that the shell sees 128 + its number.
[[noreturn]] void end_as(int signal_number);
// Stops the process as that signal stops it, and returns once it is continued (at once when
// nobody could continue it: a process group without a shell).
void stop_as(int signal_number);

// Every signal but the faults: what a thread of the program's other than its own blocks, so that
// the program's thread takes every signal it acts on, and a fault still reaches the thread at
// fault.
sigset_t all_but_faults();

// Writes `bytes` to `fd` as write() does, on a descriptor that may block (standard output
// itself, whose flags the shell shares, so that they are not the program's to change), but a
// request to end that comes before or while the write waits cuts it short: it then fails with
// EINTR (some of the bytes may have gone out), and take() gives the request. On the program's
// thread.
ssize_t write_interruptibly(int fd, std::string_view bytes);

// Gives the calling thread a stack of its own for the fault handler, so that a fault that is a
// stack overflow can still put the terminal back. For every thread that may fault: the
// program's thread has it from start(); the audio thread calls it as it begins.
void install_alternate_stack();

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
