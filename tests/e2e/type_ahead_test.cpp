// Keys typed ahead, as far as a paste far larger than the program's queue of keys: every byte
// taken, in order, with the program's memory flat.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/sanitizers.h"

#include "harness.h"
#include "terminal_checks.h"

using namespace std::chrono_literals;
using e2e::Options;
using e2e::Session;

namespace {

// A number from the program's /proc/<pid>/<file>, from the line that starts with `field`.
long long proc_number(pid_t pid, const std::string& file, std::string_view field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field)) return std::stoll(line.substr(field.size()));
    return -1;
}

// Bytes typed that the program has not read yet: the terminal's input queue, seen through a
// descriptor of the program's side opened for the look alone (never read from).
int unread_by_program(const Session& s)
{
    const int side = ::open(::ptsname(s.master_fd()), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (side < 0) return -1;
    int queued = -1;
    if (::ioctl(side, TIOCINQ, &queued) < 0) queued = -1;
    ::close(side);
    return queued;
}

// How much is pasted: 100 MB for the optimised program, 2 MB for the debug builds', whose keys
// cost several times as much, and less under the sanitizers, many times slower again.
#if defined(UNITMENU_SANITIZED)
constexpr std::size_t pasted_pairs = 50'000;
#elif defined(NDEBUG)
constexpr std::size_t pasted_pairs = 50'000'000;
#else
constexpr std::size_t pasted_pairs = 1'000'000;
#endif

// A paste far larger than the queue of keys: the program stops reading while the queue is full,
// so that the terminal's buffer and then the writer wait, and takes every byte, in order, with
// its memory flat. It begins with a key that is not on the menu: while its alert sounds, the
// program reads all it may. Then menu keys that cost no pause: the temperature menu and back,
// made a piece at a time. The count is exact: every byte the terminal accepted from the writer,
// none left in its queue, and the program the only reader; the program's own thread read as
// many, beside its timer's.
TEST(TypeAhead, APasteIsTakenWholeWithMemoryFlat)
{
    Session s;
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    // One alert through first: the sound library is loaded and the device tried by then, so
    // that the peak grows by what the paste costs, not by the sound's first use.
    s.send("5");
    ASSERT_TRUE(s.wait_for_text(25, 20, pages::notice.text, 5s)) << s.dump();
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    const std::string thread_io = "task/" + std::to_string(s.pid()) + "/io";
    const long long peak_before = proc_number(s.pid(), "status", "VmHWM:");
    const long long read_before = proc_number(s.pid(), thread_io, "rchar:");
    ASSERT_GT(peak_before, 0);
    ASSERT_GE(read_before, 0);

    std::string piece;
    for (std::size_t i = 0; i < 32'768; ++i)
        piece += "13";
    std::size_t taken = e2e::paste(s, "0");
    for (std::size_t pairs = 0; pairs < pasted_pairs && taken == 1 + 2 * pairs;) {
        const std::size_t now = std::min(pasted_pairs - pairs, piece.size() / 2);
        taken += e2e::paste(s, std::string_view(piece).substr(0, 2 * now));
        pairs += now;
    }
    taken += e2e::paste(s, "1"); // ends in the temperature menu: a key lost or doubled would show
    const std::size_t pasted = 2 + 2 * pasted_pairs;
    ASSERT_EQ(taken, pasted) << "the terminal took no more";

    EXPECT_TRUE(e2e::shows(s, e2e::temperature_menu, 60s));
    EXPECT_TRUE(s.wait_until([&] { return unread_by_program(s) == 0; }, 10s))
        << unread_by_program(s) << " bytes typed never read";
    const long long read = proc_number(s.pid(), thread_io, "rchar:") - read_before;
    EXPECT_GE(read, static_cast<long long>(pasted));
    EXPECT_LT(read, static_cast<long long>(pasted) + 4096) << "read besides the keys";
#ifndef UNITMENU_SANITIZED // the sanitizers' own memory grows as it will
    EXPECT_LT(proc_number(s.pid(), "status", "VmHWM:") - peak_before, 1024) << "kB more at peak";
#endif
    s.send("3");
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    s.send("4");
    EXPECT_EQ(s.wait_exit(5s), 0);
}

} // namespace
