#include "replay.h"

#include <vterm.h>

namespace bench {

namespace {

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
    for (int row = 1; row <= rows_; ++row)
        for (int col = 1; col <= cols_; ++col)
            s.cells.push_back(e2e::cell_at(screen_, col, row));
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    s.cursor = {pos.col + 1, pos.row + 1};
    s.pen = e2e::pen_of(vt_);
    return s;
}

Snapshot screen_after(std::string_view log, std::size_t length, int cols, int rows)
{
    Replay replay(cols, rows);
    replay.feed(log.substr(0, length));
    return replay.snapshot();
}

} // namespace bench
