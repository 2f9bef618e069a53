// The output rules of the 80x25 screen: tabs, wrapping, scrolling, attributes, control codes.
#include "console/screen.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/pages.h"

using console::Cell;
using console::Screen;

namespace {

// Column comes first, as in gotoxy, and both count from 1. The defaulted comparison lets one check
// cover both coordinates.
struct Position {
    int column;
    int row;
    bool operator==(const Position&) const = default;
};

Position cursor(const Screen& s)
{
    return {s.column(), s.row()};
}

// GoogleTest prints a failed comparison through this. It has to sit in the same namespace as
// Position to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Position& p)
{
    return out << "(" << p.column << "," << p.row << ")";
}

// A screen cleared in the attribute given, each row filled with a letter of its own, so that
// scrolling and overwriting show.
Screen lettered(int attribute)
{
    Screen s;
    // The attribute is set before clrscr because clearing is what puts it into the cells; the
    // letters written later leave it as it is.
    s.textattr(attribute);
    s.clrscr();
    for (int row = 1; row <= console::rows; ++row) {
        s.gotoxy(1, row);
        // One character short of the full width: an eightieth would wrap the cursor, and on row 25
        // that would scroll row 1 away. Row 1 holds 'a', row 5 'e', row 25 'y', and column 80
        // stays blank.
        s.write(std::string(console::columns - 1, static_cast<char>('a' + row - 1)));
    }
    s.gotoxy(1, 1);
    return s;
}

} // namespace

TEST(Screen, StartsBlankInAttributeSevenWithCursorHome)
{
    Screen s;
    for (int row = 1; row <= console::rows; ++row) {
        for (int column = 1; column <= console::columns; ++column) {
            // ASSERT rather than EXPECT, so that a wrong screen stops at its first bad cell
            // instead of reporting up to 2000 of them.
            ASSERT_EQ(s.at(column, row), (Cell{' ', 7})) << column << "," << row;
        }
    }
    EXPECT_EQ(cursor(s), (Position{1, 1}));
    EXPECT_EQ(s.attribute(), 7);
}

TEST(Screen, ClrscrBlanksInAttributeInForceAndHomesCursor)
{
    Screen s = lettered(7);
    // Moved away from home first, or the cursor check below would pass even if clrscr left the
    // cursor alone.
    s.gotoxy(40, 20);
    s.textattr(79);
    s.clrscr();
    for (int row = 1; row <= console::rows; ++row) {
        for (int column = 1; column <= console::columns; ++column) {
            ASSERT_EQ(s.at(column, row), (Cell{' ', 79})) << column << "," << row;
        }
    }
    EXPECT_EQ(cursor(s), (Position{1, 1}));
}

TEST(Screen, TextattrKeepsLowByteAndChangesNothingOnScreen)
{
    Screen s = lettered(31);
    const Screen before = s;
    // 0x14E has a bit above the low byte; masked with 0xFF it leaves 0x4E.
    s.textattr(0x14E);
    EXPECT_EQ(s.attribute(), 0x4E);
    // The copy takes the new attribute too, so that the whole-screen comparison can differ only in
    // what textattr should not have touched.
    Screen expected = before;
    expected.textattr(0x4E);
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s.at(1, 1), (Cell{'a', 31}));
}

TEST(Screen, TabMovesToNextStopWithoutWriting)
{
    struct Case {
        int from;
        Position to;
    };
    // Stops lie eight columns apart: 1, 9, 17 and so on to 73. Column 8 goes to 9, while 9,
    // already on a stop, goes on to 17. From 73 onward the next stop would be 81, so the cursor
    // goes to column 1 of the next row.
    const Case cases[] = {
        {1, {9, 5}},   {2, {9, 5}},   {8, {9, 5}},   {9, {17, 5}}, {16, {17, 5}}, {17, {25, 5}},
        {33, {41, 5}}, {65, {73, 5}}, {72, {73, 5}}, {73, {1, 6}}, {79, {1, 6}},  {80, {1, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("tab from column " + std::to_string(c.from));
        Screen s = lettered(31);
        const Screen before = s;
        s.gotoxy(c.from, 5);
        s.write("\t");
        EXPECT_EQ(cursor(s), c.to);
        Screen expected = before;
        // With the cursor placed where the tab should have left it, any difference that remains is
        // in the cells.
        expected.gotoxy(c.to.column, c.to.row);
        EXPECT_EQ(s, expected) << "a tab wrote to the screen";
    }
}

TEST(Screen, TabsRunTheMenuIndent)
{
    Screen s;
    // Three tabs from column 1 pass through 9 and 17 to 25.
    s.write("\t\t\tX");
    EXPECT_EQ(s.at(25, 1).ch, 'X');
}

TEST(Screen, WritingColumnEightyMovesToNextRowAtOnce)
{
    Screen s;
    s.gotoxy(79, 3);
    // 'a' fills column 79 and 'b' column 80; the wrap happens with 'b' and does not wait for a
    // further character.
    s.write("ab");
    EXPECT_EQ(s.text(3, 79, 2), "ab");
    EXPECT_EQ(cursor(s), (Position{1, 4}));
    s.write("c");
    EXPECT_EQ(s.at(1, 4).ch, 'c');
    EXPECT_EQ(cursor(s), (Position{2, 4}));
}

TEST(Screen, LongTextWrapsRowByRow)
{
    Screen s;
    s.gotoxy(1, 2);
    s.write(std::string(80, 'x') + std::string(5, 'y'));
    EXPECT_EQ(s.text(2), std::string(80, 'x'));
    // Six characters are read for five written, so that the blank after them shows the text ended
    // there.
    EXPECT_EQ(s.text(3, 1, 6), "yyyyy ");
    EXPECT_EQ(cursor(s), (Position{6, 3}));
}

TEST(Screen, PastRowTwentyFiveScrollsWithNewRowInAttributeInForce)
{
    struct Case {
        const char* name;
        Position start;
        const char* text;
    };
    // Three ways to leave row 25 downward; each must scroll by one row and end in column 1.
    const Case cases[] = {
        {"newline on row 25", {10, 25}, "\n"},
        {"column 80 of row 25", {80, 25}, "Z"},
        {"tab from column 73 of row 25", {73, 25}, "\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s = lettered(31);
        // Changed after the rows were filled, which tells the two apart: rows that moved up keep
        // 31, the row that came in has 0x4E.
        s.textattr(0x4E);
        s.gotoxy(c.start.column, c.start.row);
        s.write(c.text);
        EXPECT_EQ(cursor(s), (Position{1, 25}));
        EXPECT_EQ(s.at(1, 1), (Cell{'b', 31})) << "row 2 moved up to row 1";
        EXPECT_EQ(s.at(1, 24), (Cell{'y', 31})) << "row 25 moved up to row 24";
        EXPECT_EQ(s.text(25), std::string(80, ' '));
        for (int column = 1; column <= console::columns; ++column) {
            ASSERT_EQ(s.at(column, 25).attr, 0x4E) << "column " << column;
        }
    }
}

TEST(Screen, WritingColumnEightyOfLastRowKeepsTheCharacterOnRowAbove)
{
    Screen s = lettered(31);
    s.gotoxy(80, 25);
    s.write("Z");
    EXPECT_EQ(s.at(80, 24), (Cell{'Z', 31}));
}

TEST(Screen, WriteKeepsEachCellsAttribute)
{
    Screen s;
    s.textattr(31);
    s.clrscr();
    // The cells hold 31 from clrscr while 79 is in force, so the checks show that write changes
    // characters only.
    s.textattr(79);
    s.gotoxy(5, 5);
    s.write("hi");
    EXPECT_EQ(s.at(5, 5), (Cell{'h', 31}));
    EXPECT_EQ(s.at(6, 5), (Cell{'i', 31}));
}

TEST(Screen, EchoShowsInAttributeInForce)
{
    Screen s;
    s.textattr(31);
    s.clrscr();
    s.textattr(78);
    s.gotoxy(51, 19);
    s.echo('1');
    // Unlike write, echo puts the attribute in force into the cell along with the character.
    EXPECT_EQ(s.at(51, 19), (Cell{'1', 78}));
    EXPECT_EQ(cursor(s), (Position{52, 19}));
}

TEST(Screen, EchoInColumnEightyAdvancesAsWriteDoes)
{
    Screen s;
    s.gotoxy(80, 25);
    s.echo('x');
    // The wrap out of row 25 scrolls at once, so the character is found one row higher than it was
    // typed.
    EXPECT_EQ(s.at(80, 24).ch, 'x');
    EXPECT_EQ(cursor(s), (Position{1, 25}));
}

TEST(Screen, OffScreenGotoxyIsIgnored)
{
    // Values just outside each edge, alone and in pairs. One bad coordinate must void the whole
    // move, the good one included.
    const Position off[] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-1, -1}, {0, 0}, {81, 26}};
    for (const auto& p : off) {
        SCOPED_TRACE(::testing::Message() << "gotoxy" << p);
        Screen s;
        // A start away from home and the edges, so that clamping to the nearest valid place would
        // show as a failure.
        s.gotoxy(7, 9);
        s.gotoxy(p.column, p.row);
        EXPECT_EQ(cursor(s), (Position{7, 9}));
    }
    Screen s;
    s.gotoxy(80, 25);
    EXPECT_EQ(cursor(s), (Position{80, 25}));
}

TEST(Screen, WriteControlCodes)
{
    struct Case {
        const char* name;
        Position start;
        // A std::string because the code zero case holds a NUL, which would end a C string.
        std::string text;
        Position end;
        const char* row_after; // row 5 from column 1, 8 characters
    };
    // Row 5 holds "eeeeeeee..." before each case.
    const Case cases[] = {
        {"carriage return", {5, 5}, "\r", {1, 5}, "eeeeeeee"},
        {"carriage return then text", {5, 5}, "\rXY", {3, 5}, "XYeeeeee"},
        {"backspace", {5, 5}, "\b", {4, 5}, "eeeeeeee"},
        {"backspace then text overwrites", {5, 5}, "\bX", {5, 5}, "eeeXeeee"},
        {"backspace at column 1 stays", {1, 5}, "\b\b", {1, 5}, "eeeeeeee"},
        {"bell shows nothing", {5, 5}, "\a", {5, 5}, "eeeeeeee"},
        {"newline goes to column 1 of next row", {5, 5}, "\n", {1, 6}, "eeeeeeee"},
        {"other control codes are glyphs", {1, 5}, "\x01\x1b\x7f\f", {5, 5}, "\x01\x1b\x7f\feeee"},
        {"code zero is a glyph", {1, 5}, std::string(1, '\0'), {2, 5}, "\0eeeeeee"},
        {"high codes are glyphs", {1, 5}, "\333\260\377", {4, 5}, "\333\260\377eeeee"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s = lettered(31);
        s.gotoxy(c.start.column, c.start.row);
        s.write(c.text);
        EXPECT_EQ(cursor(s), c.end);
        // The length is given so that a NUL in row_after is kept; each row_after must therefore
        // hold at least 8 characters.
        EXPECT_EQ(s.text(5, 1, 8), std::string(c.row_after, 8));
        EXPECT_EQ(s.at(1, 5).attr, 31);
    }
}

TEST(Screen, EchoControlCodes)
{
    struct Case {
        std::uint8_t code;
        Position start;
        Position end;
        Cell shown; // the cell at the start position afterwards
    };
    // Echo differs from write in two codes: 10 moves down but keeps the column, and 9 is shown as
    // a glyph instead of moving to a tab stop. An untouched cell still reads 'e' in 31, a written
    // one has 78.
    const Case cases[] = {
        {13, {5, 5}, {1, 5}, {'e', 31}}, {8, {5, 5}, {4, 5}, {'e', 31}},
        {8, {1, 5}, {1, 5}, {'e', 31}},  {10, {5, 5}, {5, 6}, {'e', 31}},
        {7, {5, 5}, {5, 5}, {'e', 31}},  {'A', {5, 5}, {6, 5}, {'A', 78}},
        {0, {5, 5}, {6, 5}, {0, 78}},    {27, {5, 5}, {6, 5}, {27, 78}},
        {9, {5, 5}, {6, 5}, {9, 78}},    {255, {5, 5}, {6, 5}, {255, 78}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("echo " + std::to_string(c.code));
        Screen s = lettered(31);
        s.textattr(78);
        s.gotoxy(c.start.column, c.start.row);
        s.echo(c.code);
        EXPECT_EQ(cursor(s), c.end);
        EXPECT_EQ(s.at(c.start.column, c.start.row), c.shown);
    }
}

TEST(Screen, EchoLineFeedOnLastRowScrollsKeepingColumn)
{
    Screen s = lettered(31);
    s.textattr(78);
    s.gotoxy(30, 25);
    s.echo(10);
    EXPECT_EQ(cursor(s), (Position{30, 25}));
    EXPECT_EQ(s.at(1, 24).ch, 'y');
    EXPECT_EQ(s.at(1, 25), (Cell{' ', 78}));
}

TEST(Screen, TextIsClippedAtColumnEighty)
{
    Screen s;
    s.gotoxy(75, 1);
    s.write("abcdef");
    EXPECT_EQ(s.text(1, 75, 20), "abcdef");
    EXPECT_EQ(s.text(1, 78), "def");
    EXPECT_EQ(s.text(1, 80, 1), "f");
    // Adding the column to this length would overflow an int, so the length has to be cut to the
    // row before any such sum.
    EXPECT_EQ(s.text(1, 78, std::numeric_limits<int>::max()), "def"); // no overflow
}

TEST(Screen, MainMenuLandsAtItsPositions)
{
    Screen s;
    s.textattr(31);
    s.clrscr();
    s.gotoxy(25, 8);
    // From row 8 the heading's newline and the two after it lead to row 11, the items fall on 11,
    // 13, 15 and 17, and the prompt on 19. Its 26 characters from column 25 leave the cursor in
    // column 51.
    for (const char* text :
         {"****** Main Menu ******\n", "\n\n", "\t\t\t1.CONVERT TEMPERATURE\n\n",
          "\t\t\t2.CONVERT SMALL MEASUREMENTS\n\n", "\t\t\t3.CONVERT DISTANCE\n\n",
          "\t\t\t4.EXIT TO DOS\n", "\n\t\t\tPLEASE ENTER YOUR CHOICE: "}) {
        s.write(text);
    }
    // The program's own strings above, with their tabs and newlines; the places from the pages.
    const pages::Page& menu = pages::main_menu;
    for (const auto& line : menu.texts) {
        // Columns count from 1, so a text in column 25 has 24 blanks before it. The sizes are
        // unsigned: a text running past column 80 would wrap the padding below to a huge count.
        const auto before = static_cast<std::size_t>(line.col - 1);
        const std::string expected =
            std::string(before, ' ') + line.text + std::string(80 - before - line.text.size(), ' ');
        EXPECT_EQ(s.text(line.row), expected) << "row " << line.row;
    }
    // Rows between and around the texts, where a stray or misplaced line would show.
    for (int row : {1, 7, 9, 10, 12, 14, 16, 18, 20, 25}) {
        EXPECT_EQ(s.text(row), std::string(80, ' ')) << "row " << row;
    }
    EXPECT_EQ(cursor(s), (Position{menu.cursor.col, menu.cursor.row}));
}
