// The program in terminals of other sizes than 80x25: smaller ones asked to grow, with a
// notice until they do, 80x24 with the page's blank top row left out, larger ones with the
// page at the top-left; the real binary in a pseudo-terminal read back through an emulator.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "harness.h"
#include "terminal_checks.h"

using namespace std::chrono_literals;
using e2e::Colour;
using e2e::Options;
using e2e::Session;

namespace {

TEST(Sizes, TooSmallAsksToGrowShowsANoticeAndHoldsKeysUntilThePageFits)
{
    struct Case {
        int cols, rows;
        const char* request; // asks for 80x25 without shrinking what is already larger
        int cols_after, rows_after;
    };
    const Case cases[] = {
        {80, 23, "\x1b[8;25;80t", 80, 25},
        {79, 24, "\x1b[8;25;80t", 80, 24}, // grown to 80x24: the top row left out
        {60, 30, "\x1b[8;30;80t", 80, 30},
        {100, 20, "\x1b[8;25;100t", 100, 25},
    };
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.cols) + "x" + std::to_string(c.rows);
        SCOPED_TRACE(size);
        Options options;
        options.cols = c.cols;
        options.rows = c.rows;
        Session s(options);
        EXPECT_TRUE(s.wait_for_output(c.request, 5s)) << testing::PrintToString(s.raw());
        ASSERT_TRUE(s.wait_until([&] { return s.text(1).find("80x25") != std::string::npos; }, 5s))
            << s.dump();
        EXPECT_NE(s.text(1).find(size), std::string::npos) << s.text(1);
        EXPECT_EQ(s.cell(1, 1).fg, Colour{}) << "the notice is in the terminal's colours";
        EXPECT_EQ(s.cell(1, 1).bg, Colour{});

        s.send("1"); // the temperature menu, but only once the main menu can be seen
        s.wait_quiet(300ms, 2s);
        EXPECT_EQ(s.raw().find("Main Menu"), std::string::npos) << "drawn on a small terminal";
        EXPECT_EQ(s.raw().find("TEMERATURE"), std::string::npos) << "a held key was acted on";

        s.resize(c.cols_after, c.rows_after);
        EXPECT_TRUE(e2e::shows(s, e2e::temperature_menu));
        const auto main_menu = s.raw().find("Main Menu");
        EXPECT_LT(main_menu, s.raw().find("TEMERATURE")) << "the key was taken blind";
        s.send("34");
        EXPECT_EQ(s.wait_exit(5s), 0);
        EXPECT_TRUE(e2e::left_as_before(s));
    }
}

TEST(Sizes, TheNoticeFollowsEachSizeAndFitsTheWidth)
{
    Options options;
    options.rows = 23;
    Session s(options);
    ASSERT_TRUE(s.wait_for_output("80x23", 5s));
    for (auto [cols, rows] : {std::pair{70, 20}, std::pair{30, 10}, std::pair{79, 40}}) {
        const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
        SCOPED_TRACE(size);
        s.resize(cols, rows);
        // On a narrow terminal the notice takes more rows, broken between words.
        auto notice = [&] { return s.text(1) + s.text(2) + s.text(3); };
        EXPECT_TRUE(s.wait_until(
            [&] {
                return notice().find(size) != std::string::npos &&
                       notice().find("80x25") != std::string::npos;
            },
            5s))
            << s.dump();
        EXPECT_EQ(s.raw().find("Main Menu"), std::string::npos);
    }
    s.resize(80, 25);
    EXPECT_TRUE(e2e::shows(s, e2e::main_menu));
}

TEST(Sizes, ALargerTerminalShowsThePageTopLeftAndEveryChangeRepaints)
{
    Session s;
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    for (auto [cols, rows] :
         {std::pair{100, 30}, std::pair{80, 25}, std::pair{132, 43}, std::pair{81, 26}}) {
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
        s.resize(cols, rows);
        EXPECT_TRUE(e2e::shows(s, e2e::main_menu));
    }
    s.send("3");
    EXPECT_TRUE(e2e::shows(s, e2e::distance_menu)) << "not drawn on the larger terminal";
}

// Most terminals open at 80x24: no request to grow, and the page's rows 2-25 on the terminal's
// rows 1-24, its blank top row left out.
TEST(Sizes, At80x24ThePageShowsWithoutItsBlankTopRowAndNothingAsksToGrow)
{
    Options options;
    options.rows = 24;
    Session s(options);
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    const pages::Text& title = e2e::main_menu.title();
    EXPECT_EQ(s.screen().text(title.row - 1, title.col, static_cast<int>(title.text.size())),
              title.text)
        << "not on the terminal's row " << title.row - 1;
    EXPECT_EQ(s.raw().find("\x1b[8;"), std::string::npos) << "asked to grow";
    EXPECT_EQ(s.raw().find("80x25"), std::string::npos) << "the notice came";
    s.send("4");
    EXPECT_EQ(s.wait_exit(5s), 0);
    EXPECT_TRUE(e2e::left_as_before(s));
}

// A change between 24 and 25 rows moves every row of the page: it is painted again whole.
// Keys typed as the size changes are all taken, in order.
TEST(Sizes, Between24And25RowsThePageIsPaintedWholeAndNoKeyIsLost)
{
    Session s;
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu));
    for (int rows : {24, 25, 24, 25}) {
        SCOPED_TRACE(rows);
        const auto from = s.raw().size();
        s.resize(80, rows);
        EXPECT_TRUE(s.wait_until([&] { return e2e::painted_whole(s, e2e::main_menu, from); }, 5s));
        EXPECT_TRUE(e2e::shows(s, e2e::main_menu));
    }
    // The temperature menu, back, the measurement menu: a key lost or doubled shows otherwise.
    s.resize(80, 24);
    s.send("1");
    s.resize(80, 25);
    s.send("3");
    s.resize(80, 24);
    s.send("2");
    EXPECT_TRUE(e2e::shows(s, pages::measurement_menu));
    s.resize(80, 25);
    EXPECT_TRUE(e2e::shows(s, pages::measurement_menu));
    s.send("34");
    EXPECT_EQ(s.wait_exit(5s), 0);
}

} // namespace
