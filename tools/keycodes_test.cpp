// tools/keycodes in a pseudo-terminal: it must show the codes unitmenu makes of each key, so it
// reads them as unitmenu does, in the user's locale and with unitmenu's wait after an Escape.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "console/terminal/key_input.h"
#include "harness.h"
#include "terminal_checks.h"

using namespace std::chrono_literals;

namespace {

struct Case {
    const char* what;
    const char* locale;
    std::string bytes;
    std::string line; // the line keycodes shows for them
};

TEST(Keycodes, ShowsTheCodesTheProgramMakes)
{
    const Case cases[] = {
        // One byte is one character where the locale is not UTF-8: Latin-1's é, the PC's 130.
        {"Latin-1 é", "C", "\xe9", "e9  \xe9  ->  130"},
        {"UTF-8 é", "C.UTF-8", "\xc3\xa9", "c3 a9  \xc3\xa9  ->  130"},
        {"Up", "C.UTF-8", "\x1b[A", "1b 5b 41  ESC [A  ->  0 72"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::Options options;
        options.program = KEYCODES;
        options.locale = c.locale;
        e2e::Session s(options);
        ASSERT_TRUE(s.wait_for_output("Ctrl+C ends.", 5s)) << s.raw();
        const auto from = s.raw().size();
        s.send(c.bytes);
        EXPECT_TRUE(s.wait_for_output(c.line + "\r", 5s, from)) << s.raw().substr(from);
        s.send("\x03");
        EXPECT_EQ(s.wait_exit(5s), 0);
        EXPECT_TRUE(e2e::left_as_before(s));
    }
}

// An Escape by itself is shown only once the program's wait for the rest of a sequence is
// over: over SSH, where the rest may come later, that wait is the longer one. Timed from the
// Escape sent, which a busy machine can only make longer.
TEST(Keycodes, AnEscapeByItselfWaitsAsLongAsTheProgramWaits)
{
    struct Place {
        const char* where;
        bool over_ssh;
        console::KeyInput::Nanoseconds wait;
    };
    const Place places[] = {
        {"on this machine", false, console::KeyInput::escape_wait_local},
        {"over SSH", true, console::KeyInput::escape_wait_remote},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.where);
        e2e::Options options;
        options.program = KEYCODES;
        if (place.over_ssh) options.env = {{"SSH_CONNECTION", "10.0.0.1 50000 10.0.0.2 22"}};
        e2e::Session s(options);
        ASSERT_TRUE(s.wait_for_output("Ctrl+C ends.", 5s)) << s.raw();
        const auto from = s.raw().size();
        const auto sent = e2e::Clock::now();
        s.send("\x1b");
        ASSERT_TRUE(s.wait_for_output("1b  ESC   ->  27\r", 5s, from)) << s.raw().substr(from);
        EXPECT_GE(e2e::Clock::now() - sent, std::chrono::nanoseconds(place.wait));
        s.send("\x03");
        EXPECT_EQ(s.wait_exit(5s), 0);
    }
}

} // namespace
