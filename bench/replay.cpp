#include "replay.h"

#include <vterm.h>

namespace bench {

namespace {

e2e::Colour colour_of(const VTermColor& c, bool is_default)
{
    if (is_default) return {};
    if (VTERM_COLOR_IS_INDEXED(&c)) return e2e::Colour::indexed(c.indexed.idx);
    return e2e::Colour::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// The colour a blank cell shows: its background, or its foreground when reversed.
e2e::Colour shown_colour(const e2e::Cell& cell)
{
    return cell.reverse ? cell.fg : cell.bg;
}

} // namespace

bool is_blank(const e2e::Cell& cell)
{
    return cell.ch == U' ' || cell.ch == 0;
}

bool looks_same(const e2e::Cell& a, const e2e::Cell& b)
{
    if (is_blank(a) && is_blank(b))
        return a.reverse == b.reverse && shown_colour(a) == shown_colour(b) &&
               a.underline == b.underline;
    return a.ch == b.ch && a.width == b.width && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
           a.underline == b.underline && a.blink == b.blink && a.reverse == b.reverse;
}

bool same_screen(const Snapshot& a, const Snapshot& b)
{
    if (a.cols != b.cols || a.rows != b.rows || !(a.cursor == b.cursor)) return false;
    for (std::size_t i = 0; i < a.cells.size(); ++i)
        if (!looks_same(a.cells[i], b.cells[i])) return false;
    return true;
}

Replay::Replay(int cols, int rows) : cols_(cols), rows_(rows), vt_(vterm_new(rows, cols))
{
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

Replay::~Replay()
{
    vterm_free(vt_);
}

void Replay::feed(std::string_view bytes)
{
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

Snapshot Replay::snapshot() const
{
    Snapshot s;
    s.cols = cols_;
    s.rows = rows_;
    s.cells.reserve(static_cast<std::size_t>(cols_ * rows_));
    for (int row = 0; row < rows_; ++row) {
        for (int col = 0; col < cols_; ++col) {
            VTermScreenCell c{};
            vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
            e2e::Cell cell;
            cell.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
            cell.width = c.width;
            cell.fg = colour_of(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg));
            cell.bg = colour_of(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
            cell.bold = c.attrs.bold;
            cell.underline = c.attrs.underline != 0;
            cell.blink = c.attrs.blink;
            cell.reverse = c.attrs.reverse;
            s.cells.push_back(cell);
        }
    }
    const VTermState* state = vterm_obtain_state(vt_);
    VTermPos pos{};
    vterm_state_get_cursorpos(state, &pos);
    s.cursor = {pos.col + 1, pos.row + 1};
    auto get = [&](VTermAttr attr) {
        VTermValue value{};
        vterm_state_get_penattr(state, attr, &value);
        return value;
    };
    VTermColor fg = get(VTERM_ATTR_FOREGROUND).color;
    VTermColor bg = get(VTERM_ATTR_BACKGROUND).color;
    s.pen.fg = colour_of(fg, VTERM_COLOR_IS_DEFAULT_FG(&fg));
    s.pen.bg = colour_of(bg, VTERM_COLOR_IS_DEFAULT_BG(&bg));
    s.pen.bold = get(VTERM_ATTR_BOLD).boolean;
    s.pen.underline = get(VTERM_ATTR_UNDERLINE).number != 0;
    s.pen.blink = get(VTERM_ATTR_BLINK).boolean;
    s.pen.reverse = get(VTERM_ATTR_REVERSE).boolean;
    return s;
}

Snapshot screen_after(std::string_view log, std::size_t length, int cols, int rows)
{
    Replay replay(cols, rows);
    replay.feed(log.substr(0, length));
    return replay.snapshot();
}

} // namespace bench
