// Waits on select(); the signals' own handlers wake the wait through their pipes, so no signal
// mask is swapped in for it (pselect's).
#include "console/terminal/events.h"

#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "console/terminal/system.h"

namespace console::events {

namespace {

constexpr long long ns_per_s = 1'000'000'000LL;

// A system may end a long timeout late, to let wake-ups share a moment: Linux lets one run a
// thousandth of its length late (two milliseconds of a two-second hold). The wait asks for a
// little less, 1/256 of what is left, and once woken early, waits again for the rest, which is
// short enough to end on time: two waits in all for most deadlines.
long long shortened(long long left_ns)
{
    return left_ns - left_ns / 256;
}

// Rounded up to the microsecond: never short of what was asked.
timeval as_timeval(long long ns)
{
    const long long us = (ns + 999) / 1000;
    return {static_cast<time_t>(us / 1'000'000), static_cast<suseconds_t>(us % 1'000'000)};
}

} // namespace

long long now_ns()
{
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * ns_per_s + t.tv_nsec;
}

int wait(std::span<Watch> watches, long long deadline_ns)
{
    while (true) {
        fd_set reading, writing;
        FD_ZERO(&reading);
        FD_ZERO(&writing);
        int highest = -1;
        for (Watch& watch : watches) {
            watch.ready = false;
            if (watch.fd < 0 || !(watch.read || watch.write)) continue;
            if (watch.fd >= FD_SETSIZE) {
                errno = EINVAL;
                return -1;
            }
            if (watch.read) FD_SET(watch.fd, &reading);
            if (watch.write) FD_SET(watch.fd, &writing);
            highest = std::max(highest, watch.fd);
        }
        timeval timeout{};
        const bool timed = deadline_ns >= 0;
        const long long left = timed ? deadline_ns - now_ns() : 0;
        if (timed) timeout = as_timeval(std::max(shortened(left), 0LL));
        const int ready =
            ::select(highest + 1, &reading, &writing, nullptr, timed ? &timeout : nullptr);
        if (ready < 0) return -1;
        if (ready == 0) {
            if (timed && now_ns() < deadline_ns) continue; // woken early on purpose: the rest
            return 0;
        }
        int marked = 0;
        for (Watch& watch : watches) {
            if (watch.fd < 0) continue;
            watch.ready = (watch.read && FD_ISSET(watch.fd, &reading)) ||
                          (watch.write && FD_ISSET(watch.fd, &writing));
            if (watch.ready) ++marked;
        }
        return marked;
    }
}

bool readable(int fd)
{
    Watch watch{fd, true, false, false};
    return wait({&watch, 1}, 0) > 0;
}

Wakeup::Wakeup()
{
    if (!system::open_pipe(ends_)) return;
    if (ends_[0] < FD_SETSIZE) return;
    ::close(ends_[0]);
    ::close(ends_[1]);
    ends_[0] = ends_[1] = -1;
}

Wakeup::~Wakeup()
{
    if (!works()) return;
    ::close(ends_[0]);
    ::close(ends_[1]);
}

void Wakeup::wake()
{
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(ends_[1], &byte, 1);
}

bool Wakeup::wait(long long deadline_ns)
{
    Watch watch{ends_[0], true, false, false};
    while (events::wait({&watch, 1}, deadline_ns) < 0)
        if (errno != EINTR) return true; // cannot wait: the caller looks again
    if (!watch.ready) return false;
    char bytes[64];
    while (::read(ends_[0], bytes, sizeof bytes) > 0) {}
    return true;
}

} // namespace console::events
