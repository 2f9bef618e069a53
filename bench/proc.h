// What the kernel counts for a running process, from /proc.
#pragma once

#include <sys/types.h>

namespace bench {

struct Usage {
    long long ticks = 0;    // user and system time of all its threads, in clock ticks
    long long switches = 0; // voluntary and involuntary context switches of its live threads
    int threads = 0;
};

Usage usage_of(pid_t pid);
// The resident set size (VmRSS) in KiB; -1 when it cannot be read.
long long rss_kib(pid_t pid);
// The peak resident set size (VmHWM) in KiB; -1 when it cannot be read.
long long peak_rss_kib(pid_t pid);

} // namespace bench
