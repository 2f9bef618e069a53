// Linux's calls behind system.h, each one system call where POSIX takes several or a thread,
// or has none.
// Built for Linux unless UNITMENU_POSIX_ONLY asks for the POSIX ones (posix.cpp).
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include "console/terminal/system.h"

namespace console::system {

bool open_pipe(int ends[2])
{
    return ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0;
}

void close_descriptors_but(int keep)
{
    if (keep > 3) ::close_range(3, static_cast<unsigned>(keep) - 1, 0);
    ::close_range(static_cast<unsigned>(keep) + 1, ~0U, 0);
}

// The kernel kills the child as the parent's thread ends; the look after it covers a parent
// that ended before the request was made.
void end_with_parent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
}

bool name_thread(pthread_t thread, const char* name)
{
    return ::pthread_setname_np(thread, name) == 0;
}

} // namespace console::system
