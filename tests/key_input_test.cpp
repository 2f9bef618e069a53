// The key input: bytes arriving in reads of any size, the Escape deadline, the queue of codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/terminal/key_input.h"

namespace {

using console::KeyInput;
using Ns = KeyInput::Nanoseconds;

constexpr Ns ms = 1'000'000;
constexpr Ns wait = KeyInput::escape_wait_local;
constexpr Ns sequence_wait = KeyInput::sequence_wait;

// One thing that happens to the input: bytes read at a time, or the clock looked at.
struct Event {
    std::string bytes; // empty: expire() at `at`
    Ns at;
};

struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<int> codes; // every code in the queue after the last event
};

// The pieces of `bytes`, each `size` bytes long (the last shorter), `apart` from each other.
std::vector<Event> in_pieces(const std::string& bytes, std::size_t size, Ns apart)
{
    std::vector<Event> events;
    for (std::size_t from = 0; from < bytes.size(); from += size) {
        const Ns at = static_cast<Ns>(events.size()) * apart;
        // The clock looked at just before each piece comes, as the program does while it waits.
        if (at > 0) events.push_back({"", at - 1});
        events.push_back({bytes.substr(from, size), at});
    }
    return events;
}

std::vector<Event> then(std::vector<Event> events, const std::vector<Event>& more)
{
    events.insert(events.end(), more.begin(), more.end());
    return events;
}

std::vector<int> run(const std::vector<Event>& events)
{
    KeyInput input({}, wait);
    for (const Event& e : events) {
        if (e.bytes.empty())
            input.expire(e.at);
        else
            input.feed(e.bytes, e.at);
    }
    std::vector<int> codes;
    while (!input.empty())
        codes.push_back(input.take());
    return codes;
}

TEST(KeyInput, SplitReadsAndTheEscapeDeadline)
{
    const Case cases[] = {
        {"a key in one read", {{"1", 0}}, {'1'}},
        {"keys in one read", {{"13", 0}}, {'1', '3'}},
        {"a sequence in one read", {{"\x1b[A", 0}}, {0, 72}},
        {"a sequence split over reads in time",
         {{"\x1b", 0}, {"[", 5 * ms}, {"A", 10 * ms}},
         {0, 72}},
        {"a lone Escape waits for its deadline", {{"\x1b", 0}, {"", wait - 1}}, {}},
        {"a lone Escape at its deadline", {{"\x1b", 0}, {"", wait}}, {27}},
        {"an unfinished sequence at its deadline is taken as typed",
         {{"\x1b[", 0}, {"", sequence_wait}},
         {27, '['}},
        {"the rest after the deadline is keys of its own",
         {{"\x1b", 0}, {"", wait}, {"[A", wait + 1}},
         {27, '[', 'A'}},
        {"keys before an unfinished sequence are not held back", {{"1\x1b", 0}}, {'1'}},
        {"a sequence after keys, completed by the next read",
         {{"1\x1b[", 0}, {"B", 1 * ms}},
         {'1', 0, 80}},
        {"nothing to expire", {{"", 0}}, {}},
        // Past its Escape, a sequence's every byte renews its wait: however long it takes in
        // all, it is whole while each byte comes in time, and cut where one comes late.
        {"a sequence trickling in, each byte inside the wait, is whole",
         {{"\x1b", 0},
          {"[", wait - 1},
          {"", wait - 1 + sequence_wait - 1},
          {"1", wait - 1 + sequence_wait - 1},
          {"", wait - 1 + 2 * sequence_wait - 2},
          {";5D", wait - 1 + 2 * sequence_wait - 2}},
         {0, 115}},
        {"a sequence whose next byte is late is cut there",
         {{"\x1b[1", 0},
          {"", sequence_wait - 1},
          {";", sequence_wait - 1},
          {"", 2 * sequence_wait - 1},
          {"5D", 2 * sequence_wait}},
         {'5', 'D'}},
        {"an OSC 8 link in four pieces 30 ms apart is dropped whole",
         then(in_pieces("\x1b]8;;http://example.com/\x1b\\", 7, 30 * ms), {{"7", 91 * ms}}),
         {'7'}},
        {"a CSI of 200 bytes in ten pieces 10 ms apart is dropped whole",
         then(in_pieces("\x1b[" + std::string(197, '1') + "~", 20, 10 * ms), {{"7", 91 * ms}}),
         {'7'}},
        {"a string of 100 KiB in pieces 30 ms apart is dropped whole",
         then(in_pieces("\x1b]52;c;" + std::string(100 << 10, 'A') + "\a", 4096, 30 * ms),
              {{"7", 30 * ms * 26}}),
         {'7'}},
        {"a sequence begun after a finished one is timed from its own Escape",
         {{"\x1b", 0}, {"[A\x1b", 20 * ms}, {"", wait}, {"", 20 * ms + wait}},
         {0, 72, 27}},
        {"a long sequence over reads is dropped whole",
         {{"\x1b[" + std::string(100, '1'), 0}, {"111~5", 1 * ms}},
         {'5'}},
        {"a string over reads is dropped whole",
         {{"\x1b]11;rgb:", 0}, {"0/0/0\a7", 1 * ms}},
         {'7'}},
        {"a string whose end does not come by the deadline is cut there",
         {{"\x1b]11;", 0}, {"", sequence_wait}, {"7", sequence_wait + 1}},
         {'7'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.events), c.codes);
    }
}

TEST(KeyInput, TheDeadlineIsKnownOnlyWhileASequenceIsUnfinished)
{
    KeyInput input({}, wait);
    EXPECT_FALSE(input.deadline().has_value());
    input.feed("1", 3 * ms);
    EXPECT_FALSE(input.deadline().has_value());
    input.feed("\x1b", 7 * ms);
    EXPECT_EQ(input.deadline(), 7 * ms + wait) << "a lone Escape's";
    input.feed("[", 8 * ms);
    EXPECT_EQ(input.deadline(), 8 * ms + sequence_wait) << "a sequence's, from its latest byte";
    input.feed("1;", 9 * ms);
    EXPECT_EQ(input.deadline(), 9 * ms + sequence_wait);
    input.feed("5D", 10 * ms);
    EXPECT_FALSE(input.deadline().has_value());
}

// Both stores are bounded: room() says how much may be read, and reaches 0 once the backlog
// holds its bound; the queue of codes never outgrows its capacity; the codes taken make room
// again, and none is lost on the way.
TEST(KeyInput, RoomBoundsTheBacklogAndTheQueueAndNothingIsLost)
{
    constexpr std::size_t capacity = 64;
    constexpr std::size_t backlog = 256;
    KeyInput input({}, wait, capacity, backlog);
    std::size_t fed = 0;
    std::size_t taken = 0;
    std::size_t most_held = 0;
    std::size_t most_unread = 0;
    while (taken < 10'000) {
        const std::size_t room = input.room();
        if (room > 0 && fed < 10'000) {
            const std::size_t n = std::min(room, std::size_t{10'000} - fed);
            input.feed(std::string(n, '7'), 0);
            fed += n;
        }
        most_held = std::max(most_held, input.size());
        // A byte is one code here: what was fed and is neither taken nor queued waits.
        const std::size_t unread = fed - taken - input.size();
        most_unread = std::max(most_unread, unread);
        ASSERT_EQ(input.room(), backlog - unread);
        ASSERT_FALSE(input.empty());
        ASSERT_EQ(input.take(), '7');
        ++taken;
    }
    EXPECT_EQ(fed, taken);
    EXPECT_TRUE(input.empty());
    EXPECT_GE(most_unread, backlog - capacity) << "the backlog was never full";
    EXPECT_LE(most_held, capacity);
    EXPECT_EQ(input.room(), backlog);
}

// Bytes read while the queue is full wait in the backlog, whole sequences and the parts of
// sequences alike, and come out in order; the Escape deadline does not run while they wait, so
// that a sequence cut by a read is never taken as typed, however late the program gets to it.
TEST(KeyInput, TheBacklogKeepsOrderAndTheDeadlineWaitsForIt)
{
    constexpr std::size_t capacity = 8;
    KeyInput input({}, wait, capacity);
    std::string typed;
    std::vector<int> expected;
    for (int i = 0; i < 200; ++i) {
        typed += "1\x1b[I3\x1b]11;rgb:0/0/0\a\x1bOz";
        expected.insert(expected.end(), {'1', '3'});
    }
    // Read at once, decoded a few bytes at a time as the queue empties: the pieces end inside
    // sequences, and each is taken long after the deadline of the last.
    input.feed(typed, 0);
    Ns now = 0;
    std::vector<int> codes;
    while (!input.empty()) {
        codes.push_back(input.take());
        input.expire(now += 10 * wait);
    }
    EXPECT_EQ(codes, expected);
    EXPECT_FALSE(input.deadline().has_value());
}

// Once nothing waits, a lone Escape still ends after its wait, as typed.
TEST(KeyInput, ALoneEscapeBehindABacklogEndsAfterItsWait)
{
    KeyInput input({}, wait, 4);
    input.feed("1111111111\x1b", 0);
    EXPECT_FALSE(input.deadline().has_value()) << "the Escape's deadline runs while keys wait";
    input.expire(100 * wait);
    std::vector<int> codes;
    while (!input.empty())
        codes.push_back(input.take());
    ASSERT_TRUE(input.deadline().has_value());
    input.expire(*input.deadline());
    while (!input.empty())
        codes.push_back(input.take());
    EXPECT_EQ(codes, (std::vector<int>{'1', '1', '1', '1', '1', '1', '1', '1', '1', '1', 27}));
}

TEST(KeyInput, TheTerminalsEraseCharacterIsBackspace)
{
    KeyInput input({.erase = 8, .utf8 = true}, wait);
    input.feed("\b\x7f", 0);
    ASSERT_FALSE(input.empty());
    EXPECT_EQ(input.take(), 8);
    EXPECT_EQ(input.take(), 127);
    EXPECT_TRUE(input.empty());
}

} // namespace
