#include "screen_svg.h"

#include "console/colours.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace screens {

namespace {

// One cell of the picture, in pixels. Text is set in a 16-pixel font on a 10x20 grid: every
// character is placed at its own cell, so the grid holds whatever the font's widths.
constexpr int cell_width = 10;
constexpr int cell_height = 20;
constexpr int baseline = 15;
constexpr int font_size = 16;
constexpr int cursor_top = 17;   // the PC's cursor: the cell's bottom lines,
constexpr int cursor_height = 2; // in the colour of its character

constexpr int light_grey = 7;
constexpr int black = 0;

std::string hex_byte(unsigned value)
{
    constexpr std::string_view digits = "0123456789ABCDEF";
    return {digits[(value >> 4) & 15], digits[value & 15]};
}

// One of the PC's colours, exactly as its text mode shows it (the renderer's table).
std::string pc_hex(int pc_colour)
{
    const std::uint32_t rgb = console::pc_colours[static_cast<std::size_t>(pc_colour)].rgb;
    // Built by append: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
    return std::string("#")
        .append(hex_byte(rgb >> 16))
        .append(hex_byte(rgb >> 8))
        .append(hex_byte(rgb));
}

// Bold with a dark colour is the bright one, as the Linux console shows it.
e2e::Colour brightened(const e2e::Colour& colour)
{
    if (colour.kind == e2e::Colour::Kind::Indexed && colour.index < 8)
        return e2e::Colour::indexed(colour.index + 8);
    if (colour.kind == e2e::Colour::Kind::Default)
        return e2e::Colour::indexed(15); // bright light grey is white
    return colour;
}

struct Look {
    std::string fg, bg;
    bool bold = false, underline = false;
};

Look look_of(const e2e::Cell& cell)
{
    const e2e::Colour fg = cell.bold ? brightened(cell.fg) : cell.fg;
    Look look{colour_hex(fg, true), colour_hex(cell.bg, false), cell.bold, cell.underline};
    if (cell.reverse) std::swap(look.fg, look.bg);
    return look;
}

void append_escaped(std::string& out, char32_t ch)
{
    switch (ch) {
    case U'&': out += "&amp;"; break;
    case U'<': out += "&lt;"; break;
    case U'>': out += "&gt;"; break;
    default: e2e::append_utf8(out, ch);
    }
}

bool is_blank(char32_t ch)
{
    return ch == U' ' || ch == 0;
}

int x_of(int col)
{
    return (col - 1) * cell_width;
}

int y_of(int row)
{
    return (row - 1) * cell_height;
}

// A stretch of cells in one row: [first, last].
struct Run {
    int first, last;
    std::string colour;
    bool operator==(const Run&) const = default;
};

std::vector<Run> background_runs(const Picture& picture, int row)
{
    std::vector<Run> runs;
    for (int col = 1; col <= picture.cols; ++col) {
        std::string bg = look_of(picture.at(col, row)).bg;
        if (!runs.empty() && runs.back().colour == bg)
            runs.back().last = col;
        else
            runs.push_back({col, col, std::move(bg)});
    }
    return runs;
}

// One rectangle for each run of cells that share a background, as tall as the rows in a row
// that have the same runs: a page in one colour is one rectangle.
void append_backgrounds(const Picture& picture, std::string& out)
{
    out += "<g shape-rendering=\"crispEdges\">\n";
    for (int top = 1; top <= picture.rows;) {
        const std::vector<Run> runs = background_runs(picture, top);
        int bottom = top;
        while (bottom < picture.rows && background_runs(picture, bottom + 1) == runs)
            ++bottom;
        for (const Run& run : runs)
            out += "<rect x=\"" + std::to_string(x_of(run.first)) + "\" y=\"" +
                   std::to_string(y_of(top)) + "\" width=\"" +
                   std::to_string((run.last - run.first + 1) * cell_width) + "\" height=\"" +
                   std::to_string((bottom - top + 1) * cell_height) + "\" fill=\"" + run.colour +
                   "\"/>\n";
        top = bottom + 1;
    }
    out += "</g>\n";
}

void append_text(const Picture& picture, int row, int first, int last, std::string& out)
{
    const Look look = look_of(picture.at(first, row));
    std::string xs, text;
    for (int col = first; col <= last; ++col) {
        if (col > first) xs += ' ';
        xs += std::to_string(x_of(col));
        append_escaped(text, is_blank(picture.at(col, row).ch) ? U' ' : picture.at(col, row).ch);
    }
    out += "<text x=\"" + xs + "\" y=\"" + std::to_string(y_of(row) + baseline) + "\" fill=\"" +
           look.fg + "\"";
    if (look.bold) out += " font-weight=\"bold\"";
    if (look.underline) out += " text-decoration=\"underline\"";
    out += ">" + text + "</text>\n";
}

bool same_ink(const Look& a, const Look& b)
{
    return a.fg == b.fg && a.bold == b.bold && a.underline == b.underline;
}

// One text element for each stretch of a row written in one colour, from its first character
// to its last with the blanks between, every character placed at its own cell.
void append_row_text(const Picture& picture, int row, std::string& out)
{
    int first = 0, last = 0; // the stretch so far; 0: none
    for (int col = 1; col <= picture.cols; ++col) {
        if (is_blank(picture.at(col, row).ch)) continue;
        if (first != 0 &&
            !same_ink(look_of(picture.at(first, row)), look_of(picture.at(col, row)))) {
            append_text(picture, row, first, last, out);
            first = 0;
        }
        if (first == 0) first = col;
        last = col;
    }
    if (first != 0) append_text(picture, row, first, last, out);
}

void append_cursor(const Picture& picture, std::string& out)
{
    if (!picture.cursor) return;
    const auto [col, row] = *picture.cursor;
    if (col < 1 || col > picture.cols || row < 1 || row > picture.rows) return;
    out += "<rect x=\"" + std::to_string(x_of(col)) + "\" y=\"" +
           std::to_string(y_of(row) + cursor_top) + "\" width=\"" + std::to_string(cell_width) +
           "\" height=\"" + std::to_string(cursor_height) + "\" fill=\"" +
           look_of(picture.at(col, row)).fg + "\"/>\n";
}

} // namespace

const e2e::Cell& Picture::at(int col, int row) const
{
    return cells.at(static_cast<std::size_t>((row - 1) * cols + (col - 1)));
}

Picture capture(const e2e::Session& session, std::string title, bool with_cursor)
{
    Picture picture{session.cols(), session.rows(), {}, {}, std::move(title)};
    picture.cells.reserve(static_cast<std::size_t>(picture.cols * picture.rows));
    for (int row = 1; row <= picture.rows; ++row)
        for (int col = 1; col <= picture.cols; ++col)
            picture.cells.push_back(session.screen().cell(col, row));
    if (with_cursor && session.cursor_visible()) picture.cursor = session.screen().cursor();
    return picture;
}

std::string colour_hex(const e2e::Colour& colour, bool foreground)
{
    switch (colour.kind) {
    case e2e::Colour::Kind::Default: return pc_hex(foreground ? light_grey : black);
    case e2e::Colour::Kind::Indexed:
        if (colour.index < 0 || colour.index > 15)
            throw std::out_of_range("palette index " + std::to_string(colour.index) +
                                    " is not one of the PC's sixteen colours");
        return pc_hex(console::pc_colour_of_ansi(colour.index));
    case e2e::Colour::Kind::Rgb:
        // Built by append: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
        return std::string("#")
            .append(hex_byte(colour.red))
            .append(hex_byte(colour.green))
            .append(hex_byte(colour.blue));
    }
    return {};
}

std::string to_svg(const Picture& picture)
{
    const std::string width = std::to_string(picture.cols * cell_width);
    const std::string height = std::to_string(picture.rows * cell_height);
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width +
                      "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height +
                      "\">\n<title>";
    for (char ch : picture.title)
        if (ch == '&' || ch == '<' || ch == '>')
            append_escaped(out, static_cast<char32_t>(ch));
        else
            out += ch; // UTF-8 bytes as they are
    out += "</title>\n";
    append_backgrounds(picture, out);
    // Blanks inside a stretch of text are kept, so that each character meets its own x.
    out += "<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', Consolas, monospace\" "
           "font-size=\"" +
           std::to_string(font_size) + "\" xml:space=\"preserve\">\n";
    for (int row = 1; row <= picture.rows; ++row)
        append_row_text(picture, row, out);
    out += "</g>\n";
    append_cursor(picture, out);
    out += "</svg>\n";
    return out;
}

} // namespace screens
