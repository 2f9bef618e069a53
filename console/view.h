// Where the PC's 80x25 page goes on a screen of another size (a terminal, a console window),
// for every platform that shows it on one. The page's row 1 may be left out where the screen
// has 24 rows, the size most terminals open at: the program clears the page and draws from
// further down, so its top row is blank, and a blank row shows nothing that is lost.
#pragma once

#include "console/screen.h"

namespace console {

// The page's row that the screen's first row shows, or 0 where the page cannot be shown:
//   1  on 80 columns and 25 rows or more: the page at the top-left, as it is;
//   2  on 80 columns or more and 24 rows, as long as the page's row 1 is blank in the
//      background of the attribute in force (the colour a clear would fill it with): rows
//      2-25 on the screen's 1-24, the cursor moved up with them;
//   0  on anything smaller, or on 24 rows once something shows on the page's row 1.
int first_row_shown(const Screen& screen, int screen_columns, int screen_rows);

} // namespace console
