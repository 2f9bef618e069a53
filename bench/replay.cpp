/*
 * Bytes go into an emulator that keeps its state between feeds; its grid is copied out as a
 * snapshot, and snapshots compare by what shows.
 */
#include "replay.h"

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
    // Bold, blink, width and the hidden colour don't count here, but reverse must match: a
    // reversed blank with a red foreground differs from a plain one on red.
    if (is_blank(a) && is_blank(b))
        return a.reverse == b.reverse && shown_colour(a) == shown_colour(b) &&
               a.underline == b.underline;
    return a.ch == b.ch && a.width == b.width && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
           a.underline == b.underline && a.blink == b.blink && a.reverse == b.reverse;
}

bool same_screen(const Snapshot& a, const Snapshot& b)
{
    // Equal sizes keep the loop inside both vectors, as snapshot() fills cols * rows cells; the
    // pen is not compared.
    if (a.cols != b.cols || a.rows != b.rows || !(a.cursor == b.cursor)) return false;
    for (std::size_t i = 0; i < a.cells.size(); ++i)
        if (!looks_same(a.cells[i], b.cells[i])) return false;
    return true;
}

Replay::Replay(int cols, int rows) : emulator_(cols, rows) {}

void Replay::feed(std::string_view bytes)
{
    emulator_.feed(bytes);
}

Snapshot Replay::snapshot() const
{
    Snapshot s;
    s.cols = emulator_.cols();
    s.rows = emulator_.rows();
    s.cells.reserve(static_cast<std::size_t>(s.cols * s.rows));
    // Snapshot::at relies on this order: at 80 columns, column 3 of row 2 is element 82.
    for (int row = 1; row <= s.rows; ++row)
        for (int col = 1; col <= s.cols; ++col)
            s.cells.push_back(emulator_.cell(col, row));
    s.cursor = emulator_.cursor();
    s.pen = emulator_.pen();
    return s;
}

Snapshot screen_after(std::string_view log, std::size_t length, int cols, int rows)
{
    Replay replay(cols, rows);
    // A length past the end of the log feeds all of it.
    replay.feed(log.substr(0, length));
    return replay.snapshot();
}

} // namespace bench
