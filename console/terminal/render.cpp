#include "console/terminal/render.h"

#include <algorithm>
#include <array>

#include "console/cp437.h"

namespace console {

namespace {

struct TerminalKind {
    std::string_view prefix;
    Profile::Colours colours;
    bool bce_trusted; // false: terminfo may claim it, but the terminal erases in default colours
    std::string_view cursor_on;
    std::string_view cursor_off;
    bool size_request;
};

// Matched by prefix of TERM, first match wins. Every xterm-like shows 16 colours whatever its
// terminfo says. tmux and kitty do not erase in the background colour.
constexpr std::array<TerminalKind, 7> kinds{{
    {"linux", Profile::Colours::linux_console, true, "\x1b[?2c", "\x1b[?0c", false},
    {"xterm-kitty", Profile::Colours::xterm, false, "\x1b[3 q", "\x1b[0 q", true},
    {"xterm", Profile::Colours::xterm, true, "\x1b[3 q", "\x1b[0 q", true},
    {"rxvt", Profile::Colours::xterm, true, "\x1b[3 q", "\x1b[0 q", true},
    {"tmux", Profile::Colours::xterm, false, "\x1b[3 q", "\x1b[0 q", false},
    {"screen", Profile::Colours::xterm, false, "", "", false},
    {"", Profile::Colours::xterm, true, "", "", false},
}};

// The PC numbers colours with blue in bit 0 and red in bit 2; ANSI the other way round.
int ansi(int pc_colour)
{
    return ((pc_colour & 1) << 2) | (pc_colour & 2) | ((pc_colour & 4) >> 2);
}

bool is_blank(std::uint8_t code)
{
    return code == ' ' || code == 0;
}

// A screen as it is before the program's first clear: blank in the PC's grey, cursor home.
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

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string xterm_colour_change(int from, std::uint8_t to)
{
    const int fg = to & 15, bg = (to >> 4) & 7;
    const bool blink = to & 0x80;
    const std::string fg_code = std::to_string((fg & 8 ? 90 : 30) + ansi(fg & 7));
    const std::string bg_code = std::to_string(40 + ansi(bg));
    std::string params;
    auto add = [&params](const std::string& p) {
        if (!params.empty()) params += ';';
        params += p;
    };
    if (from < 0) {
        add("0");
        add(fg_code);
        add(bg_code);
        if (blink) add("5");
    } else {
        if ((from & 15) != fg) add(fg_code);
        if (((from >> 4) & 7) != bg) add(bg_code);
        if (((from & 0x80) != 0) != blink) add(blink ? "5" : "25");
    }
    return params.empty() ? std::string{} : "\x1b[" + params + "m";
}

// The Linux console leaves bold stuck after 90-97 and shows 100-107 dark: bright is bold, and
// every change starts from a reset.
std::string linux_colour_change(int from, std::uint8_t to)
{
    if (from == to) return {};
    std::string s = "\x1b[0;";
    if (to & 8) s += "1;";
    s += std::to_string(30 + ansi(to & 7));
    s += ';';
    s += std::to_string(40 + ansi((to >> 4) & 7));
    if (to & 0x80) s += ";5";
    s += 'm';
    return s;
}

} // namespace

Profile profile_for(std::string_view term, bool terminfo_bce, bool utf8)
{
    const auto kind = std::find_if(kinds.begin(), kinds.end(), [term](const TerminalKind& k) {
        return term.substr(0, k.prefix.size()) == k.prefix;
    });
    Profile p;
    p.colours = kind->colours;
    p.bce = terminfo_bce && kind->bce_trusted;
    p.utf8 = utf8;
    p.cursor_on = kind->cursor_on;
    p.cursor_off = kind->cursor_off;
    p.size_request = kind->size_request;
    return p;
}

std::string colour_change(const Profile& profile, int from, std::uint8_t to)
{
    return profile.colours == Profile::Colours::linux_console ? linux_colour_change(from, to)
                                                              : xterm_colour_change(from, to);
}

void Renderer::resize(int terminal_columns, int terminal_rows)
{
    if (terminal_columns == width_ && terminal_rows == height_) return;
    width_ = terminal_columns;
    height_ = terminal_rows;
    painted_ = false;
    notice_shown_ = false;
}

void Renderer::start(std::string& out)
{
    out += profile_.cursor_on;
    // The window-size request, for the page's size or more: a side already larger stays.
    if (too_small() && profile_.size_request) {
        out += "\x1b[8;";
        append_number(out, std::max(height_, rows));
        out += ';';
        append_number(out, std::max(width_, columns));
        out += 't';
    }
}

void Renderer::render(const Screen& screen, std::string& out)
{
    if (too_small()) {
        if (!notice_shown_) paint_notice(out);
        return;
    }
    if (!painted_) {
        // The terminal keeps what it shows until the program first puts something on the page.
        if (untouched(screen)) return;
        first_paint(out);
    }
    clear_if_worth_it(screen, out);
    for (int row = 1; row <= rows; ++row)
        render_row(screen, row, out);
    move_to(screen.column(), screen.row(), out);
}

void Renderer::finish(const Screen& screen, std::string& out)
{
    set_colours(-1, out);
    if (too_small()) {
        out += "\r\n";
    } else {
        int last = 0;
        for (int row = 1; row <= rows; ++row)
            for (int column = 1; column <= columns; ++column)
                if (!is_blank(screen.at(column, row).ch)) last = row;
        if (last < height_) {
            move_to(1, last + 1, out);
        } else {
            move_to(1, height_, out);
            out += '\n';
        }
    }
    out += profile_.cursor_off;
    out += "\x1b[?25h";
}

// The notice, broken between words into rows that fit: a narrow terminal still learns both
// sizes. The last column is left free, so that no terminal wraps on its own.
void Renderer::paint_notice(std::string& out)
{
    const std::string text = "unitmenu needs a terminal of 80x25; this one is " +
                             std::to_string(width_) + "x" + std::to_string(height_) + ".";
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
    colours_ = -1;
    cursor_column_ = cursor_row_ = 0;
    painted_ = false;
    notice_shown_ = true;
}

void Renderer::first_paint(std::string& out)
{
    cursor_column_ = cursor_row_ = 0;
    colours_ = -2;
    if (profile_.bce && exact_size()) {
        // Nothing known: the erase in the page's main colour follows in clear_if_worth_it.
        shown_.fill(Shown{});
    } else {
        // Outside the page and wherever erasing cannot colour, the terminal's own colours.
        set_colours(-1, out);
        out += "\x1b[2J";
        shown_.fill(Shown{' ', -1, true});
    }
    painted_ = true;
}

// One erase of the whole screen is worth it when most of the new page is blank in one colour
// and the terminal would otherwise be sent those blanks one by one.
void Renderer::clear_if_worth_it(const Screen& screen, std::string& out)
{
    if (!profile_.bce || !exact_size()) return;
    std::array<int, 256> changed_blanks{};
    for (int row = 1; row <= rows; ++row) {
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
        if (profile_.bce && is_blank(cell.ch)) {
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
    std::string best = cursor_position(column, row);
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
        } else if (column == 1) {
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
    if (attribute < 0) {
        out += "\x1b[0m";
    } else {
        out += colour_change(profile_, colours_ < 0 ? -1 : colours_,
                             static_cast<std::uint8_t>(attribute));
    }
    colours_ = attribute;
}

void Renderer::put_glyph(std::uint8_t code, std::string& out)
{
    if (code == 0) {
        out += ' ';
    } else if (profile_.utf8) {
        append_utf8(out, cp437::to_unicode(code));
    } else {
        out += cp437::ascii_standin(code);
    }
}

} // namespace console
