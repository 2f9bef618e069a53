// The key input: bytes arriving in reads of any size, the Escape deadline, the queue of codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/key_input.h"

namespace {

using console::KeyInput;
using Ns = KeyInput::Nanoseconds;

constexpr Ns ms = 1'000'000;
constexpr Ns wait = KeyInput::escape_wait_local;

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
         {{"\x1b[", 0}, {"", wait}},
         {27, '['}},
        {"the rest after the deadline is keys of its own",
         {{"\x1b", 0}, {"", wait}, {"[A", wait + 1}},
         {27, '[', 'A'}},
        {"keys before an unfinished sequence are not held back", {{"1\x1b", 0}}, {'1'}},
        {"a sequence after keys, completed by the next read",
         {{"1\x1b[", 0}, {"B", 1 * ms}},
         {'1', 0, 80}},
        {"nothing to expire", {{"", 0}}, {}},
        {"a long sequence over reads is dropped whole",
         {{"\x1b[" + std::string(100, '1'), 0}, {"111~5", 1 * ms}},
         {'5'}},
        {"a string over reads is dropped whole",
         {{"\x1b]11;rgb:", 0}, {"0/0/0\a7", 1 * ms}},
         {'7'}},
        {"a string whose end does not come by the deadline is cut there",
         {{"\x1b]11;", 0}, {"", wait}, {"7", wait + 1}},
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
    EXPECT_EQ(input.deadline(), 7 * ms + wait);
    input.feed("[A", 8 * ms);
    EXPECT_FALSE(input.deadline().has_value());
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
