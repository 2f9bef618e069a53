// The few calls where Linux has something better than POSIX: this system's own, and the POSIX
// ones beside them, which every build compiles (and tests), and which a build for another Unix,
// or with UNITMENU_POSIX_ONLY, calls in their place.
#pragma once

#include <pthread.h>
#include <sys/types.h>

namespace console::system {

// A pipe whose two ends are close-on-exec and do not block; false when none can be made.
bool open_pipe(int ends[2]);
// Closes every descriptor from 3 up but `keep`: for a child about to run code of others.
void close_descriptors_but(int keep);
// For a child of `parent`: the child ends once the parent has, should it be held up meanwhile
// (in a sound server that does not answer). Returns at once.
void end_with_parent(pid_t parent);
// Gives `thread` the name top, ps and a debugger show (at most 15 characters); false where the
// system has no way to name one.
bool name_thread(pthread_t thread, const char* name);

namespace posix {
bool open_pipe(int ends[2]);
void close_descriptors_but(int keep);
void end_with_parent(pid_t parent);
bool name_thread(pthread_t thread, const char* name);
} // namespace posix

} // namespace console::system
