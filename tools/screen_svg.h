// A terminal's screen as an SVG picture: every cell a rectangle in its background colour with
// its character on it in its foreground colour, in the PC's sixteen colours, on a fixed grid.
// The same screen always gives the same bytes, so that pictures can be compared as files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace screens {

struct Picture {
    int cols = 80;
    int rows = 25;
    std::vector<e2e::Cell> cells;        // row by row, cols * rows of them
    std::optional<e2e::Position> cursor; // drawn as the PC's underline cursor when there
    std::string title;

    const e2e::Cell& at(int col, int row) const;
};

// The session's screen as it stands; its cursor only when asked for and shown.
Picture capture(const e2e::Session& session, std::string title, bool with_cursor);

// "#RRGGBB" for a colour as the terminal was told it. Palette indices are ANSI's, which number
// red and blue the other way round from the PC; the default colours are the PC's light grey on
// black. Throws for palette indices past 15, which the PC cannot show.
std::string colour_hex(const e2e::Colour& colour, bool foreground);

std::string to_svg(const Picture& picture);

} // namespace screens
