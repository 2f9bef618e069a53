// The POSIX calls behind system.h: everywhere the ones called, but where Linux's stand in.
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <ctime>

#include "console/terminal/system.h"

namespace console::system {

namespace posix {

namespace {

bool set_flags(int fd)
{
    const int status = ::fcntl(fd, F_GETFL);
    return status >= 0 && ::fcntl(fd, F_SETFL, status | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// How often the child looks whether its parent is still there.
constexpr timespec parent_look{0, 100'000'000};

void* watch_parent(void* parent)
{
    while (::getppid() == *static_cast<pid_t*>(parent))
        ::nanosleep(&parent_look, nullptr);
    ::_exit(0);
}

} // namespace

bool open_pipe(int ends[2])
{
    if (::pipe(ends) != 0) return false;
    if (set_flags(ends[0]) && set_flags(ends[1])) return true;
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
}

void close_descriptors_but(int keep)
{
    rlimit limit{};
    const bool known = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    const int most = known ? static_cast<int>(limit.rlim_cur) : 1 << 16;
    for (int fd = 3; fd < most; ++fd)
        if (fd != keep) ::close(fd);
}

// A thread that looks each tenth of a second: a parent that has ended leaves the child to
// another (init, or a reaper), whose id getppid() then gives. Made only while the child is the
// process's one thread (just after fork), so no lock of another's can be held; where none can
// be made, the child ends on its own time.
void end_with_parent(pid_t parent)
{
    static pid_t watched;
    watched = parent;
    if (::getppid() != parent) ::_exit(0);
    pthread_t watcher;
    if (::pthread_create(&watcher, nullptr, watch_parent, &watched) == 0) ::pthread_detach(watcher);
}

// POSIX has no call for it: the systems that name threads each do it their own way.
bool name_thread(pthread_t, const char*)
{
    return false;
}

} // namespace posix

#ifndef UNITMENU_LINUX_CALLS
bool open_pipe(int ends[2])
{
    return posix::open_pipe(ends);
}

void close_descriptors_but(int keep)
{
    posix::close_descriptors_but(keep);
}

void end_with_parent(pid_t parent)
{
    posix::end_with_parent(parent);
}

bool name_thread(pthread_t thread, const char* name)
{
    return posix::name_thread(thread, name);
}
#endif

} // namespace console::system
