// The program's signals. A fault runs a handler that puts the terminal back before the signal
// takes the process. Every other signal the program acts on runs a handler that only notes it
// and writes a byte to a pipe, which wakes the main loop: the loop does the work, between the
// program's steps, never in the middle of one.
#pragma once

#include <csetjmp>
#include <csignal>

namespace console::signals {

// Installs the fault handlers, which put the terminal back with `put_terminal_back` (async-
// signal-safe calls only) before the fault takes the process, and the handlers of the signals
// the program acts on, with their pipes. On the program's thread, before any other thread
// starts: the handlers run on it alone (see all_but_faults()).
void start(void (*put_terminal_back)());
// Readable when a request to end the program has come: Ctrl+C, SIGTERM, a hang-up, and every
// other signal whose default is to end a process.
int ending_descriptor();
// Readable when a job-control signal has come: the terminal's new size, Ctrl+Z, continued after
// a stop.
int job_control_descriptor();
// Empties both pipes, which stay readable until then; before the signals are taken, so that a
// signal that comes meanwhile leaves its byte for the next wait.
void drain();
// The next signal that has come, requests to end first, without waiting; 0 when none has.
// Signals the program was started with ignored stay ignored and are never given.
int take();
// The next request to end, without waiting; 0 when none has. Job control is left for later.
int take_ending();
// Whether a signal has come that take() may give: a look at a flag, no system call.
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

// For a call that blocks and cannot be woken otherwise (a write to a descriptor the program may
// not make non-blocking): from cut_by_ending(&point) to cut_by_ending(nullptr), a request to end
// jumps to `point`, set by sigsetjmp(point, 1), as siglongjmp() does; one that came before the
// call jumps at once. The call in between must be async-signal-safe (write() is), and whatever
// it did is left half done. On the program's thread.
void cut_by_ending(sigjmp_buf* point);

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
