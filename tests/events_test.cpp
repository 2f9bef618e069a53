// The event core's wait: it ends at the deadline and never before it, at once for a descriptor
// that is ready, when another thread wakes it through a pipe, and refuses a descriptor select()
// cannot watch.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "console/terminal/events.h"
#include "console/terminal/system.h"

namespace {

using console::events::now_ns;
using console::events::wait;
using console::events::Watch;

struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_TRUE(console::system::open_pipe(ends)); }
    ~Pipe()
    {
        ::close(ends[0]);
        ::close(ends[1]);
    }
};

// Each length from none to a long one that a system lets run late unless asked for less: the
// wait ends once the deadline has come, with nothing ready.
TEST(Events, AWaitEndsAtItsDeadlineNotBefore)
{
    Pipe quiet;
    for (const long long ms : {0LL, 1LL, 20LL, 300LL}) {
        SCOPED_TRACE(ms);
        Watch watch{quiet.ends[0], true, false, false};
        const long long deadline = now_ns() + ms * 1'000'000;
        EXPECT_EQ(wait({&watch, 1}, deadline), 0);
        EXPECT_GE(now_ns(), deadline);
        EXPECT_FALSE(watch.ready);
    }
}

// Ready descriptors are marked, those not ready are not, and ones not watched (-1) are passed
// over; a deadline long past and none at all make no difference when one is ready.
TEST(Events, ReadyDescriptorsAreMarkedAtOnce)
{
    Pipe full, empty;
    ASSERT_EQ(::write(full.ends[1], "x", 1), 1);
    for (const long long deadline : {-1LL, 0LL, now_ns() + 60'000'000'000LL}) {
        SCOPED_TRACE(deadline);
        Watch watches[4] = {{empty.ends[0], true, false, false},
                            {full.ends[0], true, false, false},
                            {-1, true, true, false},
                            {empty.ends[1], false, true, false}};
        EXPECT_EQ(wait(watches, deadline), 2);
        EXPECT_FALSE(watches[0].ready);
        EXPECT_TRUE(watches[1].ready);
        EXPECT_FALSE(watches[2].ready);
        EXPECT_TRUE(watches[3].ready) << "an empty pipe has room";
    }
    EXPECT_TRUE(console::events::readable(full.ends[0]));
    EXPECT_FALSE(console::events::readable(empty.ends[0]));
}

// As the audio thread is woken by the program's: a byte from another thread ends a wait that
// has no deadline.
TEST(Events, AByteFromAnotherThreadEndsAWaitWithoutDeadline)
{
    Pipe wake;
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        [[maybe_unused]] ssize_t n = ::write(wake.ends[1], "w", 1);
    });
    Watch watch{wake.ends[0], true, false, false};
    EXPECT_EQ(wait({&watch, 1}, -1), 1);
    EXPECT_TRUE(watch.ready);
    other.join();
}

// A wake that comes before the wait is not lost; one wait takes every wake made before it, and
// the next waits to its deadline.
TEST(Events, AWakeupBeforeTheWaitEndsItAtOnce)
{
    console::events::Wakeup wakeup;
    ASSERT_TRUE(wakeup.works());
    wakeup.wake();
    wakeup.wake();
    EXPECT_TRUE(wakeup.wait(-1));
    const long long deadline = now_ns() + 20'000'000;
    EXPECT_FALSE(wakeup.wait(deadline));
    EXPECT_GE(now_ns(), deadline);
}

TEST(Events, ADescriptorSelectCannotWatchIsRefused)
{
    Pipe pipe;
    const int high = ::fcntl(pipe.ends[0], F_DUPFD, FD_SETSIZE);
    if (high < 0) GTEST_SKIP() << "no descriptor at FD_SETSIZE or above: the limit is lower";
    Watch watch{high, true, false, false};
    errno = 0;
    EXPECT_EQ(wait({&watch, 1}, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    ::close(high);
}

} // namespace
