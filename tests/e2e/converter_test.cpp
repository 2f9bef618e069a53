// The converter as a user meets it: the real program in an 80x25 terminal and in one of 80x24,
// read back cell by cell, each page in its colours under their ANSI palette numbers
// (e2e::ansi_colour).
#include "harness.h"
#include "terminal_checks.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>

using namespace std::chrono_literals;
using e2e::Colour;
using e2e::Position;
using e2e::Session;

namespace {

using pages::distance_menu;
using pages::main_menu;
using pages::measurement_menu;
using pages::Page;
using pages::refusing;
using pages::temperature_menu;
using pages::Text;

const std::string& notice = pages::notice.text;

std::string describe_cell(const e2e::Cell& cell)
{
    std::ostringstream out;
    out << "U+" << std::hex << static_cast<unsigned>(cell.ch) << std::dec << " fg " << cell.fg
        << " bg " << cell.bg;
    return out.str();
}

// What keeps the screen from being exactly `page`; empty when it is. The cursor is the
// program's only while it runs.
std::string differences(const Session& s, const Page& page, bool running)
{
    std::ostringstream out;
    const Colour fg = e2e::ansi_colour(page.fg()), bg = e2e::ansi_colour(page.bg());
    std::vector<bool> covered(static_cast<std::size_t>(s.cols() * s.page_bottom()), false);
    auto at = [&](int col, int row) {
        return covered[static_cast<std::size_t>((row - 1) * s.cols() + col - 1)];
    };
    for (const Text& t : page.texts) {
        std::string shown = s.text(t.row, t.col, static_cast<int>(t.text.size()));
        if (shown != t.text)
            out << "row " << t.row << " col " << t.col << ": want \"" << t.text << "\", see \""
                << shown << "\"\n";
        for (int col = t.col; col < t.col + static_cast<int>(t.text.size()); ++col)
            at(col, t.row) = true;
    }
    int reported = 0;
    for (int row = s.page_top(); row <= s.page_bottom() && reported < 5; ++row) {
        for (int col = 1; col <= s.cols() && reported < 5; ++col) {
            auto cell = s.cell(col, row);
            bool blank = cell.ch == U' ';
            bool wrong = cell.bg != bg || (!blank && cell.fg != fg) || (!blank && !at(col, row));
            if (!wrong) continue;
            if (reported == 0) out << "want fg " << fg << " bg " << bg << ", see:\n";
            out << "col " << col << " row " << row << ": " << describe_cell(cell) << "\n";
            ++reported;
        }
    }
    const Position cursor{page.cursor.col, page.cursor.row};
    if (running && s.cursor() != cursor)
        out << "cursor at " << s.cursor() << ", want " << cursor << "\n";
    return out.str();
}

// Each check on 80x25, and on 80x24, where the terminal shows the page's rows 2-25 (the
// emulator's page view reads them in the page's rows).
class Converter : public ::testing::TestWithParam<int> {
  protected:
    Session s{[] {
        e2e::Options options;
        options.rows = GetParam();
        return options;
    }()};

    ::testing::AssertionResult shows(const Page& page, e2e::Duration timeout = 5s,
                                     bool running = true)
    {
        std::string why;
        if (s.wait_until(
                [&] {
                    why = differences(s, page, running);
                    return why.empty();
                },
                timeout))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the " << page.name << " is not shown:\n"
                                             << why << s.dump();
    }
};

TEST_P(Converter, StartsInTheMainMenuInWhiteOnBlue)
{
    EXPECT_TRUE(shows(main_menu));
}

TEST_P(Converter, EachFamilyHasItsMenuInItsColoursAndLeadsBack)
{
    struct Case {
        const char* key;
        const Page& menu;
    };
    const Case cases[] = {{"1", temperature_menu}, {"2", measurement_menu}, {"3", distance_menu}};
    ASSERT_TRUE(shows(main_menu));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu.name);
        s.send(c.key);
        ASSERT_TRUE(shows(c.menu));
        s.send("3");
        ASSERT_TRUE(shows(main_menu));
    }
}

TEST_P(Converter, ConversionShowsItsResultThenTheSameMenuAgain)
{
    ASSERT_TRUE(shows(main_menu));
    s.send("1");
    ASSERT_TRUE(shows(temperature_menu));
    s.send("1");
    ASSERT_TRUE(shows(pages::celsius_entry));
    s.send("100");
    ASSERT_TRUE(shows(pages::celsius_entry.with(" with 100 typed", {{58, 12, "100"}}, {61, 12})));
    s.send("\r");
    ASSERT_TRUE(shows(pages::celsius_entry.with(
        " with the result", {{58, 12, "100"}, pages::celsius_result_of_100}, {78, 13})));
    auto result_seen = e2e::Clock::now();
    ASSERT_TRUE(shows(temperature_menu, 10s));
    // The result stays for two seconds; well over one has passed whatever the machine's load.
    EXPECT_GE(e2e::Clock::now() - result_seen, 1s) << "the result vanished too soon";
}

TEST_P(Converter, InvalidChoiceShowsTheNoticeThenRepaintsTheMenu)
{
    struct Case {
        const char* name;
        const char* path; // keys that lead from the main menu to the menu under test
        const Page& menu;
        const char* key;
    };
    const Case cases[] = {
        {"0 in the main menu", "", main_menu, "0"},
        {"5 in the main menu", "", main_menu, "5"},
        {"a letter in the main menu", "", main_menu, "a"},
        {"space in the main menu", "", main_menu, " "},
        {"4 in the temperature menu", "1", temperature_menu, "4"},
    };
    ASSERT_TRUE(shows(main_menu));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.send(c.path);
        ASSERT_TRUE(shows(c.menu));
        s.send(c.key);
        ASSERT_TRUE(shows(refusing(c.menu, c.key)));
        ASSERT_TRUE(shows(c.menu));
        if (*c.path) {
            s.send("3");
            ASSERT_TRUE(shows(main_menu));
        }
    }
}

// A key with no character gives 0 and then its scan code; each is a choice of its own.
TEST_P(Converter, UpArrowIsTwoInvalidChoices)
{
    ASSERT_TRUE(shows(main_menu));
    auto from = s.raw().size();
    s.press(e2e::Key::Up);
    // The second choice is the scan code 72, 'H', echoed at the prompt under the notice.
    EXPECT_TRUE(shows(refusing(main_menu, "H")));
    ASSERT_TRUE(shows(main_menu));
    s.wait_quiet(1s, 5s); // a third notice would come 700 ms after the second
    EXPECT_EQ(e2e::count_of(s.raw(), notice, from), 2u) << s.raw().substr(from);
    auto first = s.raw().find(notice, from);
    auto second = s.raw().find(notice, first + notice.size());
    // The repaint between the two choices shows the same menu again: all that changes on the
    // terminal is that the first notice goes (and the echo with it) before the second comes.
    const std::string between = s.raw().substr(first + notice.size(), second - first);
    EXPECT_TRUE(std::regex_search(between, std::regex("\x1b\\[[0-9]*X|\x1b\\[K| {29}")))
        << "the first notice is not erased before the second: " << testing::PrintToString(between);
    EXPECT_TRUE(shows(main_menu));
}

TEST_P(Converter, AltNIsAnInvalidChoiceThenTheKeyOne)
{
    ASSERT_TRUE(shows(main_menu));
    auto from = s.raw().size();
    s.type(U'n', e2e::alt); // ESC n: 0, then 49, the code of '1'
    ASSERT_TRUE(shows(temperature_menu));
    EXPECT_EQ(e2e::count_of(s.raw(), notice, from), 1u) << s.raw().substr(from);
    EXPECT_LT(s.raw().find(notice, from), s.raw().find(temperature_menu.title().text, from));
}

TEST_P(Converter, KeyFourEndsWithStatusZeroAndTheTerminalAsItWas)
{
    ASSERT_TRUE(shows(main_menu));
    ASSERT_FALSE(e2e::same_modes(s.modes(), s.modes_at_start())) << "the program runs in raw mode";
    s.send("4");
    ASSERT_EQ(s.wait_exit(5s), 0) << s.dump();
    EXPECT_TRUE(shows(pages::end_page, 0s, false));
    EXPECT_TRUE(e2e::same_modes(s.modes(), s.modes_at_start()))
        << "modes left: " << e2e::describe(s.modes())
        << "\nmodes before: " << e2e::describe(s.modes_at_start());
    EXPECT_TRUE(s.cursor_visible());
    auto pen = s.pen();
    EXPECT_EQ(pen.fg, Colour{}) << "colours not reset";
    EXPECT_EQ(pen.bg, Colour{}) << "colours not reset";
    EXPECT_FALSE(pen.bold || pen.blink || pen.reverse || pen.underline);
    // The last thing the program says to the terminal puts it back as the shell expects.
    auto last_text = s.raw().rfind(pages::end_page.title().text);
    ASSERT_NE(last_text, std::string::npos);
    auto tail = s.raw().substr(last_text);
    EXPECT_NE(tail.find("\x1b[0m"), std::string::npos) << tail;
    EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos) << tail;
}

INSTANTIATE_TEST_SUITE_P(Sizes, Converter, ::testing::Values(25, 24),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "80x" + std::to_string(info.param);
                         });

TEST(ConverterWithoutTerminal, RefusesToStartWithOneLineOnStderr)
{
    auto run = e2e::run_without_terminal({}, "4", 10s);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
}

} // namespace
