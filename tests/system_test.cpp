// The calls where Linux has something better than POSIX, each in this system's form and in the
// POSIX one, which a build for another Unix calls in its place: both do the same, but for naming
// a thread, which POSIX has no call for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "console/terminal/events.h"
#include "console/terminal/system.h"

namespace {

namespace system = console::system;

struct Calls {
    const char* name;
    bool (*open_pipe)(int[2]);
    void (*close_descriptors_but)(int);
    void (*end_with_parent)(pid_t);
    bool (*name_thread)(pthread_t, const char*);
    bool names_threads; // POSIX has no call for it
};

#if defined(__linux__) && !defined(UNITMENU_POSIX_ONLY)
constexpr bool system_names_threads = true;
#else
constexpr bool system_names_threads = false;
#endif

const Calls calls[] = {
    {"this system's", system::open_pipe, system::close_descriptors_but, system::end_with_parent,
     system::name_thread, system_names_threads},
    {"POSIX", system::posix::open_pipe, system::posix::close_descriptors_but,
     system::posix::end_with_parent, system::posix::name_thread, false},
};

int exit_status_of(pid_t child)
{
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(System, APipeIsCloseOnExecAndDoesNotBlock)
{
    for (const Calls& c : calls) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_TRUE(c.open_pipe(ends));
        for (const int fd : ends) {
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        }
        char byte;
        EXPECT_EQ(::read(ends[0], &byte, 1), -1) << "an empty pipe read without blocking";
        EXPECT_EQ(errno, EAGAIN);
        ::close(ends[0]);
        ::close(ends[1]);
    }
}

// In a child: descriptors below, above and far above the one kept are closed, and the standard
// three and the one kept stay.
TEST(System, EveryDescriptorButTheOneKeptIsClosed)
{
    for (const Calls& c : calls) {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int opened[4];
            for (int& fd : opened)
                fd = ::open("/dev/null", O_RDONLY);
            const int far = ::fcntl(opened[0], F_DUPFD, 900);
            const int keep = opened[2];
            c.close_descriptors_but(keep);
            for (const int fd : {opened[0], opened[1], opened[3], far})
                if (::fcntl(fd, F_GETFD) != -1) ::_exit(10);
            for (const int fd : {0, 1, 2, keep})
                if (::fcntl(fd, F_GETFD) == -1) ::_exit(11);
            ::_exit(0);
        }
        EXPECT_EQ(exit_status_of(child), 0) << "10: one left open, 11: one closed";
    }
}

// A child held up (as by a sound server that never answers) ends once its parent has: the pipe
// it holds reads as closed. The parent is a child of the test's that ends at once.
TEST(System, AChildEndsOnceItsParentHas)
{
    using namespace std::chrono_literals;
    for (const Calls& c : calls) {
        SCOPED_TRACE(c.name);
        int held[2];
        ASSERT_EQ(::pipe(held), 0);
        const pid_t parent = ::fork();
        ASSERT_GE(parent, 0);
        if (parent == 0) {
            const pid_t me = ::getpid();
            if (::fork() == 0) {
                ::close(held[0]);
                c.end_with_parent(me);
                ::pause();
                ::_exit(0);
            }
            std::this_thread::sleep_for(50ms); // the child has asked by now, or asks too late
            ::_exit(0);
        }
        ::close(held[1]);
        EXPECT_EQ(exit_status_of(parent), 0);
        console::events::Watch closed{held[0], true, false, false};
        const long long give_up = console::events::now_ns() + 20'000'000'000LL;
        ASSERT_EQ(console::events::wait({&closed, 1}, give_up), 1) << "the child outlived it";
        char byte;
        EXPECT_EQ(::read(held[0], &byte, 1), 0);
        ::close(held[0]);
    }
}

// A thread named as top and a debugger show it, where the system can name one; where it cannot,
// the thread keeps the name it had (the process's) and the call says so.
TEST(System, AThreadIsNamedWhereTheSystemCan)
{
    for (const Calls& c : calls) {
        SCOPED_TRACE(c.name);
        std::promise<void> done;
        std::thread thread([ended = done.get_future()] { ended.wait(); });
        char before[16] = "";
        ASSERT_EQ(::pthread_getname_np(thread.native_handle(), before, sizeof before), 0);
        EXPECT_EQ(c.name_thread(thread.native_handle(), "named thread"), c.names_threads);
        char now[16] = "";
        ASSERT_EQ(::pthread_getname_np(thread.native_handle(), now, sizeof now), 0);
        EXPECT_EQ(std::string(now), c.names_threads ? "named thread" : before);
        done.set_value();
        thread.join();
    }
}

} // namespace
