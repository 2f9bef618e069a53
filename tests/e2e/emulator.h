// The one wrapper of the terminal emulator (libvterm) that the tests, the benchmark and the
// tools read screens through: bytes go in, cells, the cursor, the pen and the terminal's own
// state come out; keys go in, the bytes a terminal would send for them come out.
//
// Positions count from 1. `cell` and `cursor` take and give the column first, as the program's
// gotoxy does; `text` takes the row first, as one reads a screen line by line. They count the
// terminal's rows; the `page_` ones count the program's page's, as the terminal shows it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace e2e {

// Keys that send escape sequences, and the modifiers held with a key.
enum class Key {
    Enter,
    Tab,
    Backspace,
    Escape,
    Up,
    Down,
    Left,
    Right,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12
};
enum Modifier : unsigned { no_modifier = 0, shift = 1, alt = 2, ctrl = 4 };

// A colour as the terminal was told it: the default, an index into its palette (ANSI order:
// 1 red, 4 blue, 11 bright yellow, 15 bright white), or direct RGB.
struct Colour {
    enum class Kind { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    int index = -1;                            // 0-255 when Indexed
    std::uint8_t red = 0, green = 0, blue = 0; // when Rgb

    static Colour indexed(int index) { return {Kind::Indexed, index, 0, 0, 0}; }
    static Colour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        return {Kind::Rgb, -1, r, g, b};
    }
    bool operator==(const Colour&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Colour& colour);

// Appends the character as UTF-8.
void append_utf8(std::string& out, char32_t c);

struct Cell {
    char32_t ch = U' '; // U' ' for a cell never written or erased
    int width = 1;      // 2 for the first half of a wide character
    Colour fg, bg;
    bool bold = false, underline = false, blink = false, reverse = false;
};

struct Position {
    int col = 1, row = 1;
    bool operator==(const Position&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Position& position);

class Emulator {
  public:
    // A separate alternate screen only when asked: by default what a program drew last stays
    // readable after it has switched back at its end.
    Emulator(int cols, int rows, bool altscreen = false);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(std::string_view bytes);
    void resize(int cols, int rows);
    // What a terminal sends for a key in the modes the program has set (application cursor
    // keys, say), queued with the emulator's answers to queries; see take_output().
    void press(Key key, unsigned modifiers = no_modifier);
    void type(char32_t character, unsigned modifiers = no_modifier);
    // The bytes the terminal sends back (answers and keys) since the last call.
    std::string take_output();

    int cols() const { return cols_; }
    int rows() const { return rows_; }
    Cell cell(int col, int row) const; // outside the screen: a blank default cell
    // `len` cells of row `row` from column `col` as UTF-8, cut at the end of the row (a
    // negative `len`: up to the end); blank cells give spaces.
    std::string text(int row, int col = 1, int len = -1) const;
    // The whole screen, one line per row, trailing blanks cut, each labelled with the page's
    // row it shows (page_top() below): for failure messages.
    std::string dump() const;
    Position cursor() const;

    // The program's 80x25 page as this terminal shows it: on 24 rows (and 80 columns or more)
    // its rows 2-25 are the terminal's 1-24, its blank top row left out; elsewhere each of its
    // rows is the terminal's own. A page row the terminal does not show reads as a blank
    // default cell. The program's rule is the console's (console/view.h); this one is written
    // apart on purpose, as the tests' own expectation.
    int page_top() const { return rows_ == 24 && cols_ >= 80 ? 2 : 1; }
    int page_bottom() const { return rows_ + page_top() - 1; } // beyond 25 on a larger terminal
    Cell page_cell(int col, int row) const { return cell(col, row - page_top() + 1); }
    std::string page_text(int row, int col = 1, int len = -1) const
    {
        return text(row - page_top() + 1, col, len);
    }
    Position page_cursor() const;
    // The colours and attributes the next character written would get (`ch` unused).
    Cell pen() const;
    bool cursor_visible() const { return cursor_visible_; }
    bool altscreen_active() const { return altscreen_active_; }
    int bells() const { return bells_; }

  private:
    struct Callbacks; // libvterm's calls back into the emulator
    friend struct Callbacks;

    int cols_, rows_;
    VTerm* vt_;
    VTermScreen* screen_;
    bool cursor_visible_ = true;
    bool altscreen_active_ = false;
    int bells_ = 0;
    std::string output_;
};

} // namespace e2e
