// tools/keycodes in a pseudo-terminal: it must show the codes unitmenu makes of each key, so it
// reads them as unitmenu does, in the user's locale and with unitmenu's wait after an Escape.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "harness.h"
#include "terminal_checks.h"

using namespace std::chrono_literals;

namespace {

struct Case {
    const char* what;
    const char* locale;
    bool over_ssh;
    std::string first, then; // sent 50 ms apart
    std::string line;        // the line keycodes shows for them
};

TEST(Keycodes, ShowsTheCodesTheProgramMakes)
{
    const Case cases[] = {
        // One byte is one character where the locale is not UTF-8: Latin-1's é, the PC's 130.
        {"Latin-1 é", "C", false, "\xe9", "", "e9  \xe9  ->  130"},
        {"UTF-8 é", "C.UTF-8", false, "\xc3\xa9", "", "c3 a9  \xc3\xa9  ->  130"},
        // Over SSH the rest of a sequence may come later than on this machine, and is waited
        // for longer.
        {"Up over SSH, its rest 50 ms after the Escape", "C.UTF-8", true, "\x1b", "[A",
         "1b 5b 41  ESC [A  ->  0 72"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::Options options;
        options.program = KEYCODES;
        options.locale = c.locale;
        if (c.over_ssh) options.env = {{"SSH_CONNECTION", "10.0.0.1 50000 10.0.0.2 22"}};
        e2e::Session s(options);
        ASSERT_TRUE(s.wait_for_output("Ctrl+C ends.", 5s)) << s.raw();
        const auto from = s.raw().size();
        s.send(c.first);
        if (!c.then.empty()) {
            std::this_thread::sleep_for(50ms);
            s.send(c.then);
        }
        EXPECT_TRUE(s.wait_for_output(c.line + "\r", 5s, from)) << s.raw().substr(from);
        s.send("\x03");
        EXPECT_EQ(s.wait_exit(5s), 0);
        EXPECT_TRUE(e2e::left_as_before(s));
    }
}

} // namespace
