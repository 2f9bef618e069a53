// The one way the terminal's code waits: for descriptors to be ready or a moment on the monotonic
// clock to come, through select(), which every Unix answers for a terminal (poll() does not:
// macOS calls a terminal's descriptor invalid). The keys, the timers, the signals (through their
// pipes) and the audio thread's wake-ups all go through it.
#pragma once

#include <span>

namespace console::events {

// The monotonic clock, in nanoseconds: what every deadline is set on, as the wall clock may jump.
long long now_ns();

struct Watch {
    int fd = -1; // -1: not watched
    bool read = false;
    bool write = false;
    bool ready = false; // set by wait(): readable or writable as asked, or at its end or in error
};

// Waits until one of the watched descriptors is ready or the deadline (on now_ns(); -1: none)
// has come (to the microsecond), and marks those that are ready. Returns how many are, 0 once the
// deadline has come, and -1 with errno set when the wait fails: EINTR when a signal's handler ran,
// EINVAL for a descriptor that select() cannot watch (FD_SETSIZE and above).
int wait(std::span<Watch> watches, long long deadline_ns);

// Whether the descriptor is ready for reading now, without waiting.
bool readable(int fd);

} // namespace console::events
