// The real program under valgrind's memcheck in an 80x25 terminal: every screen, every kind of
// key, a resize, and both ways of ending, with no memory error and no leak. Valgrind writes to a
// log file so that the terminal shows only the program. Run by the GCC build of the suite.
#include "harness.h"
#include "terminal_checks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace std::chrono_literals;
using e2e::Session;

#include "tests/sanitizers.h"

namespace {

class Memcheck : public ::testing::Test {
  protected:
    void SetUp() override
    {
#ifdef UNITMENU_SANITIZED
        GTEST_SKIP() << "valgrind cannot run a program built with a sanitizer";
#endif
#ifdef __clang__
        GTEST_SKIP() << "valgrind 3.19 cannot read clang 14's DWARF 5; the GCC build runs these";
#endif
        ASSERT_TRUE(std::filesystem::exists(valgrind)) << "valgrind is not installed";
    }
    void TearDown() override
    {
        std::filesystem::remove(log);
    }

    // Leaks that count. "Possibly lost" too on the ordinary way out: a thread still running at
    // the end, or the sound library's cache of its configuration, would leave some. Not at a
    // death by signal, where the C library keeps its own caches (a joined thread's stack, the
    // loader's tables) and valgrind finds only pointers into them.
    e2e::Options options(const std::string& leak_kinds = "definite,indirect,possible") const
    {
        e2e::Options o;
        o.program = valgrind;
        o.args = {"--tool=memcheck",
                  "--error-exitcode=99",
                  "--leak-check=full",
                  "--show-leak-kinds=" + leak_kinds,
                  "--errors-for-leak-kinds=" + leak_kinds,
                  "--track-origins=yes",
                  "--log-file=" + log.string(),
                  UNITMENU_BINARY};
        return o;
    }

    // The log once valgrind has finished: its summary says whether memcheck found anything.
    std::string report() const
    {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static bool clean(const std::string& report)
    {
        return report.find("ERROR SUMMARY: 0 errors from 0 contexts") != std::string::npos;
    }

    static bool waits_in_main_menu(Session& s, e2e::Duration timeout)
    {
        return s.wait_until([&] { return e2e::shows_text(s, pages::main_menu.title()); }, timeout);
    }

    const std::filesystem::path valgrind = "/usr/bin/valgrind";
    const std::filesystem::path log = std::filesystem::temp_directory_path() /
                                      ("unitmenu-memcheck-" + std::to_string(getpid()) + ".log");
};

TEST_F(Memcheck, EveryScreenThenKeyFourEndsCleanly)
{
    Session s(options());
    ASSERT_TRUE(waits_in_main_menu(s, 30s)) << s.dump();
    // All six conversions, refused keys in the menus and in the entry, keys with escape
    // sequences and a long entry, typed ahead in one go.
    s.send("1"
           "1"
           "100\r"
           "2"
           "98.6\r"
           "3");
    s.send("2"
           "1"
           "12x\r"
           "2"
           "2.54\r"
           "3");
    s.send("3"
           "1"
           "1000\r"
           "2" +
           std::string(85, '9') +
           "\r"
           "3");
    s.send("0"
           "5");
    s.press(e2e::Key::Up);
    s.press(e2e::Key::F1);
    s.type(U'n', e2e::alt); // Alt+N: 0, then 49, the code of '1'
    s.type(U'é');
    s.send("3");
    // Done when nothing has been drawn for longer than a result stays.
    ASSERT_TRUE(s.wait_quiet(3s, 120s)) << s.dump();
    ASSERT_TRUE(waits_in_main_menu(s, 0s)) << s.dump();
    // Too small a terminal, then the right size again.
    s.resize(60, 20);
    s.pump(500ms);
    s.resize(80, 25);
    ASSERT_TRUE(waits_in_main_menu(s, 30s)) << s.dump();
    s.send("4");
    ASSERT_EQ(s.wait_exit(60s), 0) << report();
    const pages::Text& end = pages::end_page.title();
    EXPECT_TRUE(s.wait_for_text(end.row, end.col, end.text, 5s)) << s.dump();
    EXPECT_TRUE(clean(report())) << report();
}

TEST_F(Memcheck, SigtermWithKeysQueuedEndsCleanly)
{
    Session s(options("definite,indirect"));
    ASSERT_TRUE(waits_in_main_menu(s, 30s)) << s.dump();
    s.send("0"
           "0"
           "1"
           "1"
           "12");
    ASSERT_TRUE(s.wait_for_output("NOT ON THE MENU", 30s)) << s.dump();
    s.signal(SIGTERM);
    ASSERT_EQ(s.wait_exit(60s), 128 + SIGTERM) << report();
    EXPECT_TRUE(clean(report())) << report();
}

} // namespace
