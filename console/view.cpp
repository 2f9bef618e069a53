#include "console/view.h"

namespace console {

namespace {

constexpr int background(std::uint8_t attribute)
{
    return (attribute >> 4) & 7;
}

// Blank as a clear in the attribute in force leaves it: the foreground and blinking do not
// show on a blank.
bool top_row_blank(const Screen& screen)
{
    const int wanted = background(screen.attribute());
    for (int column = 1; column <= columns; ++column) {
        const Cell& cell = screen.at(column, 1);
        if ((cell.ch != ' ' && cell.ch != 0) || background(cell.attr) != wanted) return false;
    }
    return true;
}

} // namespace

int first_row_shown(const Screen& screen, int screen_columns, int screen_rows)
{
    if (screen_columns < columns || screen_rows < rows - 1) return 0;
    if (screen_rows >= rows) return 1;
    return top_row_blank(screen) ? 2 : 0;
}

} // namespace console
