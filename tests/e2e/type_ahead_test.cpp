// Keys typed ahead, as far as a paste far larger than the program's queue of keys: every byte
// taken, in order, with the program's memory bounded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/sanitizers.h"

#include "harness.h"
#include "terminal_checks.h"

using namespace std::chrono_literals;
using e2e::Options;
using e2e::proc_number;
using e2e::Session;

namespace {

// How much is pasted: 2 MB, 128 times the queue of keys, and less under the sanitizers, many
// times slower. The benchmark pastes 100 MB, past the backlog's bound as well.
#if defined(UNITMENU_SANITIZED)
constexpr std::size_t pasted_pairs = 50'000;
#else
constexpr std::size_t pasted_pairs = 1'000'000;
#endif

// A paste far larger than the queue of keys: the program reads it ahead into its backlog while
// it works through the queue, and takes every byte, in order, with its memory bounded by what
// waits. It begins with a key that is not on the menu: while its alert sounds, the program
// reads all it may. Then menu keys that cost no pause: the temperature menu and back, made a
// piece at a time. The count is exact: every byte the terminal accepted from the writer, and
// the program the only reader; the program's own thread read as many, beside its timer's and
// its signal descriptors'. The wait is on that count, which the program itself makes as it
// reads: the kernel's count of what waits in the terminal leaves out what it has not yet moved
// to the line discipline, and may read 0 while bytes are still on their way.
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
    const auto read_since = [&] { return proc_number(s.pid(), thread_io, "rchar:") - read_before; };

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

    EXPECT_TRUE(s.wait_until([&] { return read_since() >= static_cast<long long>(pasted); }, 60s))
        << read_since() << " of " << pasted << " bytes read";
    EXPECT_TRUE(e2e::shows(s, e2e::temperature_menu, 60s));
    EXPECT_LT(read_since(), static_cast<long long>(pasted) + 4096) << "read besides the keys";
#ifndef UNITMENU_SANITIZED // the sanitizers' own memory grows as it will
    const long long peak = proc_number(s.pid(), "status", "VmHWM:");
    EXPECT_LT(peak - peak_before, static_cast<long long>(pasted / 1024) + 1024)
        << "kB more at peak";
    EXPECT_LT(peak, 32 * 1024) << "kB at peak";
#endif
    s.send("3");
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    s.send("4");
    EXPECT_EQ(s.wait_exit(5s), 0);
}

} // namespace
