/*
 * Compares two screen models to find one bounding rectangle, then converts every cell inside it,
 * changed or not, so that a single write can send it; the notice's text is wrapped separately,
 * without the model.
 */
#include "console/windows/frame.h"

#include <algorithm>

#include "console/cp437.h"

namespace console::windows {

ConsoleCell console_cell(const Cell& cell)
{
    // Every glyph of code page 437 is in Unicode's first plane: one UTF-16 unit.
    return {static_cast<char16_t>(cp437::to_unicode(cell.ch)), cell.attr};
}

std::optional<Frame> changed_frame(const Screen* shown, const Screen& now, int first_row)
{
    // Starts inside out, so the first differing cell sets all four edges; right stays -1 when none
    // differs.
    Rectangle area{columns, rows, -1, -1};
    for (int row = first_row; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            if (shown && shown->at(column, row) == now.at(column, row)) continue;
            area.left = std::min(area.left, column - 1);
            area.right = std::max(area.right, column - 1);
            area.top = std::min(area.top, row - first_row);
            area.bottom = std::max(area.bottom, row - first_row);
        }
    }
    if (area.right < 0) return std::nullopt;
    Frame frame{area, {}};
    frame.cells.reserve(static_cast<std::size_t>(area.width() * area.height()));
    // Back to the page's counting from 1: with first_row 3, page row 5 was stored as 2 and is read
    // as 5 again.
    for (int row = area.top + first_row; row <= area.bottom + first_row; ++row)
        for (int column = area.left + 1; column <= area.right + 1; ++column)
            frame.cells.push_back(console_cell(now.at(column, row)));
    return frame;
}

std::vector<std::string> size_notice(int width, int height)
{
    const std::string text = "unitmenu needs a console window of 80x25; this one is " +
                             std::to_string(width) + "x" + std::to_string(height) + ".";
    // Broken between words; the last column stays free, as the console would wrap into it.
    const std::size_t room = static_cast<std::size_t>(std::max(width - 1, 1));
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Rows beyond the height are dropped, so the caller's grid of cells is never overrun.
    while (at < text.size() && static_cast<int>(lines.size()) < std::max(height, 1)) {
        std::size_t end = std::min(at + room, text.size());
        if (end < text.size()) {
            // The search includes the character at end, so a word that just fits stays whole. At
            // width 20, room is 19 and the first row breaks at 16: "unitmenu needs a". A word
            // longer than the room is cut.
            const std::size_t space = text.rfind(' ', end);
            if (space != std::string::npos && space > at) end = space;
        }
        lines.push_back(text.substr(at, end - at));
        at = end;
        while (at < text.size() && text[at] == ' ')
            ++at;
    }
    return lines;
}

} // namespace console::windows
