#include "console/screen.h"

#include <algorithm>

namespace console {

namespace {

constexpr int tab_width = 8;
// The last column from which a tab still finds a stop on the same row.
constexpr int last_tab_stop = columns - tab_width + 1;

bool on_screen(int column, int row)
{
    return column >= 1 && column <= columns && row >= 1 && row <= rows;
}

} // namespace

void Screen::textattr(int attribute)
{
    attribute_ = static_cast<std::uint8_t>(attribute & 0xFF);
}

void Screen::clrscr()
{
    // One blank cell, then copies that double the blank run: a dozen memcpy calls. A fill of
    // the 2-byte cells is compiled (GCC 12, -O3) into a loop that bounces each 16 bytes through
    // the stack, the slowest part of drawing a menu.
    cells_[0] = Cell{' ', attribute_};
    for (std::size_t blank = 1; blank < cells_.size(); blank *= 2)
        std::copy_n(cells_.begin(), std::min(blank, cells_.size() - blank), cells_.begin() + blank);
    column_ = 1;
    row_ = 1;
}

void Screen::gotoxy(int column, int row)
{
    if (!on_screen(column, row)) return;
    column_ = column;
    row_ = row;
}

void Screen::write(std::string_view text)
{
    for (char c : text) {
        const auto code = static_cast<std::uint8_t>(c);
        switch (code) {
        case '\n': new_line(); break;
        case '\r': column_ = 1; break;
        case '\b': column_ = std::max(1, column_ - 1); break;
        case '\a': break;
        case '\t': tab(); break;
        default: put(code, at(column_, row_).attr); break;
        }
    }
}

void Screen::echo(std::uint8_t code)
{
    switch (code) {
    case 13: column_ = 1; break;
    case 8: column_ = std::max(1, column_ - 1); break;
    case 10: line_feed(); break;
    case 7: break;
    default: put(code, attribute_); break;
    }
}

std::string Screen::text(int row, int column, int length) const
{
    if (!on_screen(column, row) || length <= 0) return {};
    // Compared before adding, so that a length near INT_MAX cannot overflow.
    const int end = length > columns + 1 - column ? columns + 1 : column + length;
    std::string out;
    for (int c = column; c < end; ++c)
        out += static_cast<char>(at(c, row).ch);
    return out;
}

void Screen::put(std::uint8_t code, std::uint8_t attribute)
{
    cells_[index(column_, row_)] = Cell{code, attribute};
    advance();
}

// The PC moves to the next row as soon as column 80 is written, not at the next character.
void Screen::advance()
{
    if (column_ < columns) {
        ++column_;
    } else {
        new_line();
    }
}

void Screen::tab()
{
    if (column_ >= last_tab_stop) {
        new_line();
    } else {
        column_ = (column_ - 1) / tab_width * tab_width + tab_width + 1;
    }
}

void Screen::new_line()
{
    column_ = 1;
    line_feed();
}

void Screen::line_feed()
{
    if (row_ < rows) {
        ++row_;
    } else {
        scroll_up();
    }
}

void Screen::scroll_up()
{
    std::copy(cells_.begin() + columns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - columns, cells_.end(), Cell{' ', attribute_});
}

} // namespace console
