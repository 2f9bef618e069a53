/*
 * Keeps named clock readings in one object that lives from the first mark until exit, when its
 * destructor writes them out in the order they were made.
 */
#include "console/terminal/start_marks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace console::start_marks {

namespace {

struct Marks {
    static constexpr int most = 16;
    const char* path = std::getenv("UNITMENU_START_MARKS");
    int count = 0;
    const char* phases[most] = {};
    long long times[most] = {};

    // Written at the end, so that writing them costs the start nothing.
    ~Marks()
    {
        if (path == nullptr || count == 0) return;
        std::string text;
        for (int i = 0; i < count; ++i)
            text.append(phases[i]).append(" ").append(std::to_string(times[i])).append("\n");
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return;
        [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
        ::close(fd);
    }
};

} // namespace

void mark(const char* phase)
{
    // The environment is read once, at the first call. The count has no lock, so marks belong on
    // one thread.
    static Marks marks;
    // Once the arrays are full, later marks are dropped and the earliest sixteen stay.
    if (marks.path == nullptr || marks.count == Marks::most) return;
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Only the pointer is kept, and it is read at exit.
    marks.phases[marks.count] = phase;
    // 2 s and 5 ns become 2000000005.
    marks.times[marks.count] = static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
    ++marks.count;
}

} // namespace console::start_marks
