// The pictures must show the PC's colours where the terminal was told ANSI ones, and keep every
// character on its cell.
#include "screen_svg.h"

#include <gtest/gtest.h>
#include <stdexcept>

using e2e::Cell;
using e2e::Colour;

namespace {

TEST(ColourHex, GivesThePcColourOfWhatTheTerminalWasTold)
{
    struct Case {
        Colour colour;
        bool foreground;
        const char* hex;
    };
    const Case cases[] = {
        {Colour::indexed(4), false, "#0000AA"}, // ANSI blue is the PC's 1
        {Colour::indexed(1), false, "#AA0000"}, // ANSI red is the PC's 4
        {Colour::indexed(3), true, "#AA5500"},  // ANSI yellow is the PC's brown, 6
        {Colour::indexed(6), true, "#00AAAA"},  // cyan stays 3
        {Colour::indexed(11), true, "#FFFF55"}, // bright yellow, 14
        {Colour::indexed(12), true, "#5555FF"}, // bright blue, 9
        {Colour::indexed(9), true, "#FF5555"},  // bright red, 12
        {Colour::indexed(15), true, "#FFFFFF"}, // white
        {Colour::indexed(8), true, "#555555"},  // dark grey
        {Colour{}, true, "#AAAAAA"},            // the default: light grey
        {Colour{}, false, "#000000"},           // on black
        {Colour::rgb(1, 0xAB, 0xFF), true, "#01ABFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(screens::colour_hex(c.colour, c.foreground), c.hex);
    }
}

TEST(ColourHex, RefusesPaletteIndicesThePcCannotShow)
{
    EXPECT_THROW(screens::colour_hex(Colour::indexed(16), true), std::out_of_range);
    EXPECT_THROW(screens::colour_hex(Colour::indexed(200), false), std::out_of_range);
}

Cell cell(char32_t ch, int fg, int bg)
{
    Cell c;
    c.ch = ch;
    c.fg = Colour::indexed(fg);
    c.bg = Colour::indexed(bg);
    return c;
}

// Four cells: white A on blue, a blank, then yellow '<' and a bold dark blue 'c' on red.
screens::Picture four_cells()
{
    Cell bold = cell(U'c', 4, 1);
    bold.bold = true;
    return {4, 1, {cell(U'A', 15, 4), cell(U' ', 15, 4), cell(U'<', 11, 1), bold}, {}, "a & b"};
}

TEST(ToSvg, OneRectanglePerRunOfBackgroundAndEachCharacterAtItsCell)
{
    const std::string svg = screens::to_svg(four_cells());
    const char* expected[] = {
        "width=\"40\" height=\"20\" viewBox=\"0 0 40 20\"",
        "<title>a &amp; b</title>",
        "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#0000AA\"/>",
        "<rect x=\"20\" y=\"0\" width=\"20\" height=\"20\" fill=\"#AA0000\"/>",
        "<text x=\"0\" y=\"15\" fill=\"#FFFFFF\">A</text>",
        "<text x=\"20\" y=\"15\" fill=\"#FFFF55\">&lt;</text>",
        // bold makes the dark colour bright, as the Linux console shows it
        "<text x=\"30\" y=\"15\" fill=\"#5555FF\" font-weight=\"bold\">c</text>",
    };
    for (const char* part : expected)
        EXPECT_NE(svg.find(part), std::string::npos) << part << "\nin\n" << svg;
    EXPECT_EQ(svg.find("<rect x=\"0\" y=\"17\""), std::string::npos) << "no cursor was asked for";
}

TEST(ToSvg, KeepsTheBlanksInsideAStretchOfOneColourAndDrawsTheCursorInItsCellsColour)
{
    screens::Picture picture = four_cells();
    picture.cells[2].fg = Colour::indexed(15); // '<' now white like 'A', the blank between
    picture.cursor = e2e::Position{2, 1};
    const std::string svg = screens::to_svg(picture);
    EXPECT_NE(svg.find("<text x=\"0 10 20\" y=\"15\" fill=\"#FFFFFF\">A &lt;</text>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<rect x=\"10\" y=\"17\" width=\"10\" height=\"2\" fill=\"#FFFFFF\"/>"),
              std::string::npos)
        << svg;
    EXPECT_EQ(screens::to_svg(picture), svg) << "the same screen gives the same bytes";
}

TEST(ToSvg, RowsWithTheSameBackgroundsShareTheirRectangles)
{
    const Cell blue = cell(U' ', 15, 4), red = cell(U' ', 15, 1);
    // Rows 1 and 2 alike, row 3 not: two rectangles for the rows 1-2, two for row 3.
    const screens::Picture picture{2, 3, {blue, red, blue, red, red, red}, {}, ""};
    const std::string svg = screens::to_svg(picture);
    const char* expected[] = {
        "<rect x=\"0\" y=\"0\" width=\"10\" height=\"40\" fill=\"#0000AA\"/>\n"
        "<rect x=\"10\" y=\"0\" width=\"10\" height=\"40\" fill=\"#AA0000\"/>\n"
        "<rect x=\"0\" y=\"40\" width=\"20\" height=\"20\" fill=\"#AA0000\"/>\n",
    };
    for (const char* part : expected)
        EXPECT_NE(svg.find(part), std::string::npos) << part << "\nin\n" << svg;
    EXPECT_EQ(svg.find("<text"), std::string::npos) << "blanks draw no text";
}

} // namespace
