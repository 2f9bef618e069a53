// The program in the user's locale: keys in its character set arrive as one code-page-437
// character each and echo in the locale's form; numbers keep their decimal point.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <locale.h>
#include <string>

#include "harness.h"
#include "terminal_checks.h"

using namespace std::chrono_literals;
using e2e::Options;
using e2e::Session;

namespace {

const std::string& notice_of_menu = pages::notice.text;

bool locale_installed(const char* name)
{
    locale_t l = ::newlocale(LC_ALL_MASK, name, nullptr);
    if (l == nullptr) return false;
    ::freelocale(l);
    return true;
}

// A key typed in the main menu is echoed at its prompt, then refused: the echo shows the
// code-page-437 character the key stands for.
TEST(Locales, KeysArriveAsOneCodePage437CharacterAndEchoInTheLocalesForm)
{
    struct Case {
        const char* locale;
        const char* typed; // the bytes a terminal in that locale sends
        const char* echo;  // what the prompt shows
    };
    const Case cases[] = {
        {"C.UTF-8", "\xc3\xa9", "\xc3\xa9"},         // é, code 130
        {"C.UTF-8", "\xe2\x96\x91", "\xe2\x96\x91"}, // ░, code 176
        {"C.UTF-8", "\xc3\x9f", "\xc3\x9f"},         // ß, code 225
        {"C.UTF-8", "\x01", "\xe2\x98\xba"},         // Ctrl+A, code 1: the PC's ☺
        {"de_DE.UTF-8", "\xc3\xa9", "\xc3\xa9"},
        {"ja_JP.UTF-8", "\xc3\xa9", "e"},        // é may be drawn wide there: its stand-in
        {"ja_JP.UTF-8", "\xc3\x87", "\xc3\x87"}, // Ç is narrow everywhere: itself
        {"C", "\xe9", "e"},                      // é in Latin-1: its ASCII stand-in
        {"C", "\x01", "o"},                      // ☺ stands as o
        {"C", "\xdf", "B"},                      // ß
    };
    std::string missing;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + testing::PrintToString(c.typed));
        if (!locale_installed(c.locale)) {
            missing += std::string(" ") + c.locale;
            continue;
        }
        Options options;
        options.locale = c.locale;
        Session s(options);
        ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
        const auto from = s.raw().size();
        s.send(c.typed);
        EXPECT_TRUE(s.wait_for_text(19, 51, c.echo, 5s)) << s.dump();
        EXPECT_TRUE(s.wait_for_text(25, 20, notice_of_menu, 5s)) << s.dump();
        ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
        s.wait_quiet(1s, 5s); // a second key would be a second notice 700 ms later
        EXPECT_EQ(e2e::count_of(s.raw(), notice_of_menu, from), 1u) << "not one key";
        s.send("4");
        EXPECT_EQ(s.wait_exit(5s), 0);
        if (std::string(c.locale) == "C") {
            EXPECT_EQ(std::count_if(s.raw().begin(), s.raw().end(),
                                    [](char b) { return static_cast<unsigned char>(b) >= 0x80; }),
                      0)
                << "not ASCII throughout";
        }
    }
    if (!missing.empty()) GTEST_SKIP() << "not installed (scripts/deps makes them):" << missing;
}

TEST(Locales, TheDecimalPointStaysAPointWhereTheLocaleUsesAComma)
{
    if (!locale_installed("de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/deps makes it)";
    Options options;
    options.locale = "de_DE.UTF-8";
    Session s(options);
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    s.send("11");
    ASSERT_TRUE(
        s.wait_until([&] { return e2e::shows_text(s, pages::celsius_entry.prompt()); }, 5s));
    s.send("36.6\r");
    EXPECT_TRUE(
        s.wait_for_text(13, 17, "36.600 degrees celcius is equal to 97.880 degrees farenheit", 5s))
        << s.dump();
    ASSERT_TRUE(e2e::shows(s, e2e::temperature_menu, 10s));
    s.send("34");
    EXPECT_EQ(s.wait_exit(5s), 0);
}

} // namespace
