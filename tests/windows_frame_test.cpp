// The screen model as the Windows console's cells: the rectangle that changed, the glyphs of
// code page 437 in UTF-16, the attribute byte as it is.
#include <gtest/gtest.h>

#include "console/screen.h"
#include "console/windows/frame.h"

namespace {

using console::Screen;
using console::windows::changed_frame;
using console::windows::ConsoleCell;
using console::windows::Rectangle;

Screen blue_page()
{
    Screen screen;
    screen.textattr(0x1F);
    screen.clrscr();
    return screen;
}

TEST(WindowsFrame, UnknownContentIsTheWholePage)
{
    const Screen page = blue_page();
    const auto frame = changed_frame(nullptr, page);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->area, (Rectangle{0, 0, 79, 24}));
    ASSERT_EQ(frame->cells.size(), 2000u);
    for (const ConsoleCell& cell : frame->cells)
        ASSERT_EQ(cell, (ConsoleCell{u' ', 0x1F}));
}

TEST(WindowsFrame, OnlyTheRectangleThatChanged)
{
    const Screen before = blue_page();
    EXPECT_FALSE(changed_frame(&before, before)) << "nothing changed, nothing written";

    Screen one = before;
    one.gotoxy(51, 19);
    one.write("5");
    auto frame = changed_frame(&before, one);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->area, (Rectangle{50, 18, 50, 18}));
    EXPECT_EQ(frame->cells, (std::vector<ConsoleCell>{{u'5', 0x1F}}));

    // Two changes far apart: the one rectangle that holds both, row by row.
    Screen corners = before;
    corners.gotoxy(3, 2);
    corners.write("a");
    corners.gotoxy(5, 4);
    corners.write("b");
    frame = changed_frame(&before, corners);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->area, (Rectangle{2, 1, 4, 3}));
    ASSERT_EQ(frame->cells.size(), 9u);
    EXPECT_EQ(frame->cells.front().glyph, u'a');
    EXPECT_EQ(frame->cells.back().glyph, u'b');
    EXPECT_EQ(frame->cells[4].glyph, u' ');

    // The colour alone changing is a change.
    Screen red = before;
    red.textattr(0x4E);
    red.gotoxy(79, 25);
    red.echo(' ');
    frame = changed_frame(&before, red);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->area, (Rectangle{78, 24, 78, 24}));
    EXPECT_EQ(frame->cells.front(), (ConsoleCell{u' ', 0x4E}));
}

// The console's attribute bits are the PC's: the byte goes as it is, blink bit and all.
TEST(WindowsFrame, CellsAreThePcsGlyphsAndAttributes)
{
    struct Case {
        console::Cell cell;
        ConsoleCell shown;
    };
    const Case cases[] = {
        {{'A', 0x1F}, {u'A', 0x1F}},  {{0xB0, 0x4E}, {u'░', 0x4E}}, {{0xDB, 0x07}, {u'█', 0x07}},
        {{0x01, 0x1E}, {u'☺', 0x1E}}, {{0x82, 0x4F}, {u'é', 0x4F}}, {{0xAB, 0x1F}, {u'½', 0x1F}},
        {{0x00, 0x1F}, {u' ', 0x1F}}, {{0x7F, 0x1F}, {u'⌂', 0x1F}}, {{'x', 0x9C}, {u'x', 0x9C}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(console::windows::console_cell(c.cell), c.shown) << int{c.cell.ch};
}

// On a window of 24 rows the page's rows 2-25 are shown from its top.
TEST(WindowsFrame, RowsCountFromTheFirstRowShown)
{
    const Screen before = blue_page();
    Screen after = before;
    after.gotoxy(1, 25);
    after.write("z");
    const auto frame = changed_frame(&before, after, 2);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->area, (Rectangle{0, 23, 0, 23}));
    const auto whole = changed_frame(nullptr, after, 2);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->area, (Rectangle{0, 0, 79, 23}));
    EXPECT_EQ(whole->cells.back(), (ConsoleCell{u' ', 0x1F}));
    EXPECT_EQ(whole->cells[23 * 80], (ConsoleCell{u'z', 0x1F}));
}

TEST(WindowsFrame, TheSizeNoticeFitsTheWindow)
{
    const std::string both = "unitmenu needs a console window of 80x25; this one is 40x12.";
    auto lines = console::windows::size_notice(40, 12);
    std::string joined;
    for (const auto& line : lines) {
        EXPECT_LE(line.size(), 39u) << line;
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, both);
    EXPECT_EQ(console::windows::size_notice(120, 20),
              (std::vector<std::string>{
                  "unitmenu needs a console window of 80x25; this one is 120x20."}));
    EXPECT_EQ(console::windows::size_notice(40, 1).size(), 1u) << "no more rows than the window";
}

} // namespace
