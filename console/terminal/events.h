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

// Wakes one thread's wait from another: a byte in a pipe, which the wait takes. A wake that comes
// before the wait ends it at once, so a thread that looks at what it waits for and then waits
// misses none.
class Wakeup {
  public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;
    // False when no pipe could be made (out of descriptors): nothing can be woken.
    bool works() const { return ends_[0] >= 0; }
    void wake();
    // Until woken or the deadline (on now_ns(); -1: none); whether it was woken.
    bool wait(long long deadline_ns);

  private:
    int ends_[2] = {-1, -1};
};

} // namespace console::events
