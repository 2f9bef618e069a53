// The screen model as the Windows console's cells: the rectangle of cells that changed since the
// console last showed the model, ready for WriteConsoleOutputW. Pure, so that it is tested on any
// system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"

namespace console::windows {

// A CHAR_INFO: the glyph in UTF-16 and the attribute, whose bits are the PC's own (foreground
// in the low four, background above).
struct ConsoleCell {
    char16_t glyph;
    std::uint16_t attributes;
    bool operator==(const ConsoleCell&) const = default;
};

// Counted from 0, both ends included, as a SMALL_RECT.
struct Rectangle {
    int left, top, right, bottom;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool operator==(const Rectangle&) const = default;
};

struct Frame {
    Rectangle area;
    std::vector<ConsoleCell> cells; // row by row, area.width() by area.height()
};

ConsoleCell console_cell(const Cell& cell);

// The cells of `now` in the smallest rectangle that holds every cell differing from `shown`;
// nothing when none does. Without `shown` (the console's content unknown), the whole page.
// The page's rows from `first_row` on are shown, from the window's top: the rectangle counts
// rows from there.
std::optional<Frame> changed_frame(const Screen* shown, const Screen& now, int first_row = 1);

// The notice shown while the window is smaller than the page, in rows that fit its width.
std::vector<std::string> size_notice(int width, int height);

} // namespace console::windows
