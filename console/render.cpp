// What the renderer sends (ESC is 0x1B, CSI is ESC [):
//   CSI 3 SP q / CSI 0 SP q      the PC's blinking underline cursor / the terminal's own shape
//   CSI ? 2 c / CSI ? 0 c        the same on the Linux console
//   CSI ? 1036 s, h / r          save and set xterm's "Alt sends ESC" mode / restore it
//   CSI ? 25 h                   the cursor shown, at the end
//   CSI 8 ; rows ; columns t     ask the window to grow to at least 80x25
//   CSI row ; column H           move the cursor (parameters of 1 left out)
//   CSI n C / CSI n D / CR       move right / left on the row, to its first column (CR only
//                                where the output takes C0 moves)
//   LF / IND, CR LF / NEL        a line down (scrolling at the bottom), to its first column
//   CSI 2 J / CSI K / CSI n X    erase the screen / to the end of the row / n cells, in the
//                                current background where the terminal erases so (bce)
//   CSI 0 ; fg ; bg [; 5] m      colours: 30-37 and 90-97 on 40-47; 38;2 and 48;2 with the
//                                PC's exact palette where the output takes 24-bit; on the Linux
//                                console 1 for bright; 5 / 25 blink on / off; 0 the defaults
//   UTF-8 text                   the code page 437 glyphs; ASCII stand-ins without UTF-8
#include "console/render.h"

#include <algorithm>
#include <array>

#include "console/cp437.h"
#include "console/utf8.h"

namespace console {

namespace {

// xterm's metaSendsEscape: its value saved, set, and restored.
constexpr std::string_view alt_as_escape_on = "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view alt_as_escape_back = "\x1b[?1036r";
constexpr std::string_view show_cursor = "\x1b[?25h";
constexpr std::string_view reset_colours = "\x1b[0m";
// ESC D and ESC E: a line down, and to the next line's start (\033: D and E are hex digits).
constexpr std::string_view line_down = "\033D", next_line = "\033E";

bool is_blank(std::uint8_t code)
{
    return code == ' ' || code == 0;
}

// A screen as it is before the program draws: blank in the PC's grey, cursor home. The
// attribute in force does not count: it shows nowhere until something is drawn in it.
bool untouched(const Screen& screen)
{
    if (screen.column() != 1 || screen.row() != 1) return false;
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= columns; ++column)
            if (!(screen.at(column, row) == Cell{})) return false;
    return true;
}

void append_number(std::string& out, int n)
{
    out += std::to_string(n);
}

// CSI n <final>, with n left out when it is 1, as the terminal takes it.
void append_csi_count(std::string& out, int n, char final)
{
    out += "\x1b[";
    if (n != 1) append_number(out, n);
    out += final;
}

std::string cursor_position(int column, int row)
{
    std::string s = "\x1b[";
    if (row != 1 || column != 1) append_number(s, row);
    if (column != 1) {
        s += ';';
        append_number(s, column);
    }
    s += 'H';
    return s;
}

// What finish() and terminal_reset() put back besides the colours.
void append_modes_back(const Output& output, std::string& out)
{
    out += output.cursor_off;
    out += show_cursor;
    if (output.alt_as_escape) out += alt_as_escape_back;
}

} // namespace

std::string terminal_reset(const Output& output)
{
    std::string out(reset_colours);
    append_modes_back(output, out);
    return out;
}

void Renderer::resize(int terminal_columns, int terminal_rows)
{
    if (terminal_columns == width_ && terminal_rows == height_) return;
    width_ = terminal_columns;
    height_ = terminal_rows;
    invalidate();
}

void Renderer::invalidate()
{
    shows_ = Shows::anything;
}

void Renderer::start(std::string& out)
{
    out += output_.cursor_on;
    if (output_.alt_as_escape) out += alt_as_escape_on;
    // The window-size request, for the page's size or more: a side already larger stays.
    if (!can_show(Screen{}) && output_.size_request) {
        out += "\x1b[8;";
        append_number(out, std::max(height_, rows));
        out += ';';
        append_number(out, std::max(width_, columns));
        out += 't';
    }
}

void Renderer::render(const Screen& screen, std::string& out)
{
    if (!page_drawn_) {
        if (untouched(screen)) return;
        page_drawn_ = true;
    }
    // A new mapping of the page's rows to the terminal's (a new size, or row 1 drawn on while
    // it is left out) shows on the terminal whole.
    const int top = first_row_shown(screen, width_, height_);
    if (top != top_) {
        top_ = top;
        invalidate();
    }
    if (top_ == 0) {
        if (shows_ != Shows::notice) paint_notice(out);
        return;
    }
    if (shows_ != Shows::page) first_paint(out);
    clear_if_worth_it(screen, out);
    for (int row = top_; row <= rows; ++row)
        render_row(screen, row, out);
    // A cursor on a row left out shows on the first row there is.
    move_to(screen.column(), std::max(screen.row(), top_), out);
}

void Renderer::finish(const Screen& screen, std::string& out)
{
    set_colours(default_colours, out);
    // Before any page, nothing of the program's is on the terminal: the cursor stays put.
    if (page_drawn_) put_cursor_below_page(screen, out);
    append_modes_back(output_, out);
}

void Renderer::put_cursor_below_page(const Screen& screen, std::string& out)
{
    if (top_ == 0) {
        out += output_.c0_moves ? "\r\n" : next_line;
        return;
    }
    int last = top_ - 1;
    for (int row = top_; row <= rows; ++row)
        for (int column = 1; column <= columns; ++column)
            if (!is_blank(screen.at(column, row).ch)) last = row;
    if (terminal_row(last) < height_) {
        move_to(1, last + 1, out);
    } else {
        // The page's text reaches the terminal's last row: the terminal scrolls to make room.
        move_to(1, last, out);
        out += output_.c0_moves ? "\n" : line_down;
    }
}

// The notice, broken between words into rows that fit: a narrow terminal still learns both
// sizes. The last column is left free, so that no terminal wraps on its own.
void Renderer::paint_notice(std::string& out)
{
    const std::string text = "unitmenu needs a " + std::string(output_.screen_name) +
                             " of 80x25; this one is " + std::to_string(width_) + "x" +
                             std::to_string(height_) + ".";
    const std::size_t width = static_cast<std::size_t>(std::max(width_ - 1, 1));
    out += "\x1b[0m\x1b[H\x1b[2J";
    std::string line;
    int row = 1;
    auto put_line = [&] {
        if (row > height_) return;
        if (row > 1) out += cursor_position(1, row);
        out += line.substr(0, width);
        line.clear();
        ++row;
    };
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > width) put_line();
        if (!line.empty()) line += ' ';
        line += word;
        start = end + 1;
    }
    put_line();
    colours_ = default_colours;
    cursor_column_ = cursor_row_ = 0;
    shows_ = Shows::notice;
}

void Renderer::first_paint(std::string& out)
{
    cursor_column_ = cursor_row_ = 0;
    colours_ = colours_unknown;
    if (output_.bce && exact_size()) {
        // Nothing known: the erase in the page's main colour follows in clear_if_worth_it.
        shown_.fill(Shown{});
    } else {
        // Outside the page and wherever erasing cannot colour, the terminal's own colours.
        set_colours(default_colours, out);
        out += "\x1b[2J";
        shown_.fill(Shown{' ', default_colours, true});
    }
    shows_ = Shows::page;
}

// One erase of the whole screen is worth it when most of the new page is blank in one colour
// and the terminal would otherwise be sent those blanks one by one.
void Renderer::clear_if_worth_it(const Screen& screen, std::string& out)
{
    if (!output_.bce || !exact_size()) return;
    std::array<int, 256> changed_blanks{};
    for (int row = top_; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const Cell& cell = screen.at(column, row);
            const Shown& s = shown(column, row);
            if (is_blank(cell.ch) && !(s.known && is_blank(s.ch) && s.attr == cell.attr))
                ++changed_blanks[cell.attr];
        }
    }
    const auto most = std::max_element(changed_blanks.begin(), changed_blanks.end());
    if (*most >= 2 * columns)
        clear_to(static_cast<std::uint8_t>(most - changed_blanks.begin()), out);
}

void Renderer::clear_to(std::uint8_t attribute, std::string& out)
{
    set_colours(attribute, out);
    out += "\x1b[2J";
    shown_.fill(Shown{' ', attribute, true});
}

void Renderer::render_row(const Screen& screen, int row, std::string& out)
{
    auto same = [&](int column) {
        const Cell& cell = screen.at(column, row);
        const Shown& s = shown(column, row);
        return s.known && s.attr == cell.attr &&
               (s.ch == cell.ch || (is_blank(s.ch) && is_blank(cell.ch)));
    };
    int column = 1;
    while (column <= columns) {
        if (same(column)) {
            ++column;
            continue;
        }
        const Cell& cell = screen.at(column, row);
        if (output_.bce && is_blank(cell.ch)) {
            // The run of blanks in this colour, and the last of them the terminal lacks.
            int end = column, last = column;
            while (end <= columns && is_blank(screen.at(end, row).ch) &&
                   screen.at(end, row).attr == cell.attr) {
                if (!same(end)) last = end;
                ++end;
            }
            // Erasing costs about as much as five blanks written out, and only what changed
            // needs it; a run to the page's right edge takes one EL of three bytes.
            const int changed = last - column + 1;
            const bool to_edge = end > columns && exact_size();
            if (changed >= 5 || (to_edge && changed > 3)) {
                erase_run(cell.attr, column, row, to_edge ? columns - column + 1 : changed, out);
                column = last + 1;
                continue;
            }
        }
        put_cell(cell, column, row, out);
        ++column;
    }
}

void Renderer::put_cell(const Cell& cell, int column, int row, std::string& out)
{
    move_to(column, row, out);
    set_colours(cell.attr, out);
    put_glyph(cell.ch, out);
    shown(column, row) = Shown{cell.ch, cell.attr, true};
    // After the last column the terminal's cursor waits to wrap: where it is, is not known.
    if (column < columns) {
        cursor_column_ = column + 1;
        cursor_row_ = row;
    } else {
        cursor_column_ = cursor_row_ = 0;
    }
}

void Renderer::erase_run(std::uint8_t attribute, int column, int row, int length, std::string& out)
{
    move_to(column, row, out);
    set_colours(attribute, out);
    if (column + length - 1 == columns && exact_size())
        out += "\x1b[K";
    else
        append_csi_count(out, length, 'X');
    for (int c = column; c < column + length; ++c)
        shown(c, row) = Shown{' ', attribute, true};
}

void Renderer::move_to(int column, int row, std::string& out)
{
    const bool known = cursor_row_ != 0;
    if (known && cursor_row_ == row && cursor_column_ == column) return;
    std::string best = cursor_position(column, terminal_row(row));
    if (known && cursor_row_ == row) {
        std::string alternative;
        if (column > cursor_column_) {
            // Rewriting a few cells that already show the right thing is shorter than a move.
            const int gap = column - cursor_column_;
            bool rewritable = gap <= 3;
            for (int c = cursor_column_; rewritable && c < column; ++c) {
                const Shown& s = shown(c, row);
                rewritable = s.known && s.attr == colours_ && s.ch >= ' ' && s.ch < 0x7F;
            }
            if (rewritable) {
                for (int c = cursor_column_; c < column; ++c)
                    alternative += static_cast<char>(shown(c, row).ch);
            } else {
                append_csi_count(alternative, gap, 'C');
            }
        } else if (column == 1 && output_.c0_moves) {
            alternative = "\r";
        } else {
            append_csi_count(alternative, cursor_column_ - column, 'D');
        }
        if (alternative.size() < best.size()) best = alternative;
    }
    out += best;
    cursor_column_ = column;
    cursor_row_ = row;
}

void Renderer::set_colours(int attribute, std::string& out)
{
    if (attribute == colours_) return;
    if (attribute == default_colours)
        out += reset_colours;
    else
        out += colour_change(output_, colours_, static_cast<std::uint8_t>(attribute));
    colours_ = attribute;
}

void Renderer::put_glyph(std::uint8_t code, std::string& out)
{
    if (code == 0) {
        out += ' ';
    } else if (output_.utf8 && !(output_.ambiguous_wide && cp437::ambiguous_width(code))) {
        utf8::append(out, cp437::to_unicode(code));
    } else {
        out += cp437::ascii_standin(code);
    }
}

} // namespace console
