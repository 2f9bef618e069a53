// The PC's text screen: 80x25 cells of a code-page-437 character and an attribute byte, the
// cursor and the attribute in force. All of the output rules live here, so that what the
// screen shows never depends on the terminal's own tab stops, wrapping or scrolling.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

inline constexpr int columns = 80;
inline constexpr int rows = 25;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

class Screen {
  public:
    void textattr(int attribute);
    void clrscr();
    void gotoxy(int column, int row);
    // Formatted output: each character keeps its cell's attribute.
    void write(std::string_view text);
    // getche's echo: the character in the attribute in force.
    void echo(std::uint8_t code);

    const Cell& at(int column, int row) const { return cells_[index(column, row)]; }
    int column() const { return column_; }
    int row() const { return row_; }
    std::uint8_t attribute() const { return attribute_; }

    // The characters of a row from a column on, for tests and diagnostics.
    std::string text(int row, int column = 1, int length = columns) const;

    bool operator==(const Screen&) const = default;

  private:
    static int index(int column, int row) { return (row - 1) * columns + (column - 1); }
    void put(std::uint8_t code, std::uint8_t attribute);
    void advance();
    void tab();
    void new_line();
    void line_feed();
    void scroll_up();

    std::array<Cell, columns * rows> cells_{};
    int column_ = 1;
    int row_ = 1;
    std::uint8_t attribute_ = 0x07;
};

} // namespace console
