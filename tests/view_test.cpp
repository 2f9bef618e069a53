// Which of the page's rows a screen of a given size starts with, or that it cannot show it.
#include "console/view.h"

#include <gtest/gtest.h>

#include <functional>

using console::Screen;

namespace {

// The program's way to draw: the attribute, a clear, then text further down.
Screen page(int attribute)
{
    Screen s;
    // The attribute is set before the clear because the clear fills the page with the attribute in
    // force; row 1 is then blank in background 1.
    s.textattr(attribute);
    s.clrscr();
    s.gotoxy(24, 8);
    s.write("****** Main Menu ******");
    return s;
}

// With 25 rows or more the answer is 1. With exactly 24 it is 2, but only if row 1 is blank in the
// background now in force; under 80 columns or 24 rows it is 0.
TEST(View, FirstRowShownBySizeAndTopRow)
{
    struct Case {
        const char* what;
        std::function<Screen()> screen;
        int columns, rows;
        // Counted from 1: 2 means that rows 2 to 25 fill a window of 24.
        int first; // 0: cannot be shown
    };
    const auto blue = [] { return page(0x1F); };
    const Case cases[] = {
        {"80x25: the page as it is", blue, 80, 25, 1},
        {"larger: top-left", blue, 132, 43, 1},
        {"80x24: the blank top row left out", blue, 80, 24, 2},
        {"wider and 24 rows", blue, 120, 24, 2},
        {"a screen never drawn", [] { return Screen{}; }, 80, 24, 2},
        {"80x23", blue, 80, 23, 0},
        {"79x24", blue, 79, 24, 0},
        {"79x25", blue, 79, 25, 0},
        {"text on row 1",
         [] {
             Screen s = page(0x1F);
             // The last column, so a check that stops short of the row's end fails here.
             s.gotoxy(80, 1);
             s.write("x");
             return s;
         },
         80, 24, 0},
        {"text on row 1 of a page of 25 rows",
         [] {
             Screen s = page(0x1F);
             s.gotoxy(1, 1);
             s.write("x");
             return s;
         },
         80, 25, 1},
        {"row 1 in another background than the attribute in force",
         [] {
             Screen s = page(0x1F);
             // Nothing is redrawn: row 1 keeps background 1 while the attribute in force now has
             // 4.
             s.textattr(0x4F);
             return s;
         },
         80, 24, 0},
        {"one cell of row 1 in another background",
         [] {
             Screen s = page(0x1F);
             s.textattr(0x4F);
             s.gotoxy(40, 1);
             s.echo(' ');
             // Back to the page's attribute, so that only the cell at column 40 differs.
             s.textattr(0x1F);
             return s;
         },
         80, 24, 0},
        {"another foreground, or blinking, does not show on a blank",
         [] {
             Screen s = page(0x1F);
             // 0x9E is the blink bit, background 1 and foreground 14; the background still matches
             // 0x1F.
             s.textattr(0x9E);
             return s;
         },
         80, 24, 2},
        {"code 0 shows blank",
         [] {
             Screen s = page(0x1F);
             s.gotoxy(5, 1);
             s.echo(0);
             return s;
         },
         80, 24, 2},
        {"the cursor on row 1 does not decide",
         [] {
             Screen s = page(0x1F);
             s.gotoxy(1, 1);
             return s;
         },
         80, 24, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(console::first_row_shown(c.screen(), c.columns, c.rows), c.first);
    }
}

} // namespace
