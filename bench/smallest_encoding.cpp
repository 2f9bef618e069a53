#include "smallest_encoding.h"

#include "harness.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace bench {

namespace {

using e2e::Cell;
using e2e::Colour;

// The parts of the pen that a cell needs; the others may be anything.
struct Need {
    std::optional<Colour> fg, bg;
    std::optional<bool> bold, underline, blink, reverse;
};

// A character: every part counts.
Need to_write(const Cell& c)
{
    return {c.fg, c.bg, c.bold, c.underline, c.blink, c.reverse};
}

// A blank written as a space: only the colour that shows.
Need to_write_blank(const Cell& c)
{
    Need need;
    need.reverse = c.reverse;
    need.underline = c.underline;
    if (c.reverse)
        need.fg = c.fg;
    else
        need.bg = c.bg;
    return need;
}

// An erase takes the pen's background and nothing else.
Need to_erase(const Cell& c)
{
    Need need;
    need.bg = c.bg;
    return need;
}

// What an erase leaves in a cell.
Cell erased(const Cell& pen)
{
    Cell c;
    c.bg = pen.bg;
    return c;
}

bool erasable(const Cell& want, bool bce)
{
    return is_blank(want) && !want.reverse && !want.underline &&
           (bce || want.bg.kind == Colour::Kind::Default);
}

bool satisfied(const std::optional<Cell>& pen, const Need& need)
{
    if (!pen) return false;
    return (!need.fg || pen->fg == *need.fg) && (!need.bg || pen->bg == *need.bg) &&
           (!need.bold || pen->bold == *need.bold) &&
           (!need.underline || pen->underline == *need.underline) &&
           (!need.blink || pen->blink == *need.blink) &&
           (!need.reverse || pen->reverse == *need.reverse);
}

std::string colour_code(const Colour& c, bool background)
{
    const int base = background ? 40 : 30;
    switch (c.kind) {
    case Colour::Kind::Default: return std::to_string(base + 9);
    case Colour::Kind::Indexed:
        if (c.index < 8) return std::to_string(base + c.index);
        if (c.index < 16) return std::to_string(base + 60 + c.index - 8);
        return std::to_string(base + 8) + ";5;" + std::to_string(c.index);
    case Colour::Kind::Rgb:
        return std::to_string(base + 8) + ";2;" + std::to_string(c.red) + ";" +
               std::to_string(c.green) + ";" + std::to_string(c.blue);
    }
    return {};
}

std::string flag_code(bool on, const char* set, const char* reset)
{
    return on ? set : reset;
}

std::string join(const std::vector<std::string>& params)
{
    std::string s;
    for (const auto& p : params) {
        if (!s.empty()) s += ';';
        s += p;
    }
    return s;
}

// The parameters that bring `from` (a pen, or the reset pen) to what `need` asks; applies them.
std::vector<std::string> changes(Cell& pen, const Need& need)
{
    std::vector<std::string> params;
    if (need.fg && pen.fg != *need.fg) params.push_back(colour_code(*need.fg, false));
    if (need.bg && pen.bg != *need.bg) params.push_back(colour_code(*need.bg, true));
    if (need.bold && pen.bold != *need.bold) params.push_back(flag_code(*need.bold, "1", "22"));
    if (need.underline && pen.underline != *need.underline)
        params.push_back(flag_code(*need.underline, "4", "24"));
    if (need.blink && pen.blink != *need.blink) params.push_back(flag_code(*need.blink, "5", "25"));
    if (need.reverse && pen.reverse != *need.reverse)
        params.push_back(flag_code(*need.reverse, "7", "27"));
    if (need.fg) pen.fg = *need.fg;
    if (need.bg) pen.bg = *need.bg;
    if (need.bold) pen.bold = *need.bold;
    if (need.underline) pen.underline = *need.underline;
    if (need.blink) pen.blink = *need.blink;
    if (need.reverse) pen.reverse = *need.reverse;
    return params;
}

std::string utf8(char32_t c)
{
    std::string out;
    e2e::append_utf8(out, c);
    return out;
}

// CSI n <final>, n left out when it is 1, as terminals take it.
std::string csi(int n, char final)
{
    return "\x1b[" + (n == 1 ? std::string{} : std::to_string(n)) + final;
}

std::string repeated(const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

const std::string& shortest(const std::vector<std::string>& options)
{
    return *std::min_element(options.begin(), options.end(),
                             [](const auto& a, const auto& b) { return a.size() < b.size(); });
}

// ESC D, ESC E, ESC M; written apart so that D and E are not read as hex digits.
const std::string index_down = "\x1b"
                               "D";
const std::string next_line = "\x1b"
                              "E";
const std::string reverse_index = "\x1bM";

// A key that tells the pens of two characters apart.
std::string pen_key(const Cell& c)
{
    return colour_code(c.fg, false) + "/" + colour_code(c.bg, true) + (c.bold ? "b" : "") +
           (c.underline ? "u" : "") + (c.blink ? "k" : "") + (c.reverse ? "r" : "");
}

std::string cursor_position(int col, int row)
{
    if (col == 1 && row == 1) return "\x1b[H";
    if (col == 1) return "\x1b[" + std::to_string(row) + "H";
    if (row == 1) return "\x1b[;" + std::to_string(col) + "H";
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

class Encoder {
  public:
    Encoder(const Snapshot* before, const Snapshot& after, bool bce)
        : after_(&after), shown_(after.cells.size()), bce_(bce)
    {
        if (before) {
            for (std::size_t i = 0; i < shown_.size(); ++i)
                shown_[i] = before->cells[i];
            cursor_ = {before->cursor.col, before->cursor.row, false};
            pen_ = before->pen;
        }
    }

    // Erases the whole page in `background`, the pen set for the text most common on it.
    void clear(const Colour& background)
    {
        std::map<std::string, std::pair<int, Cell>> text_pens;
        for (const Cell& c : after_->cells) {
            if (is_blank(c) || c.bg != background) continue;
            auto& entry = text_pens[pen_key(c)];
            ++entry.first;
            entry.second = c;
        }
        Cell blank;
        blank.bg = background;
        Need need = to_erase(blank);
        int most = 0;
        for (const auto& [key, entry] : text_pens) {
            if (entry.first > most) {
                most = entry.first;
                need = to_write(entry.second);
            }
        }
        set_pen(need);
        out_ += "\x1b[2J";
        for (auto& cell : shown_)
            cell = erased(*pen_);
    }

    void paint()
    {
        for (int row = 1; row <= after_->rows; ++row) {
            int col = 1;
            while (col <= after_->cols) {
                if (same(col, row)) {
                    ++col;
                } else if (is_blank(want(col, row))) {
                    col = paint_blanks(col, row);
                } else {
                    reach(col, row, true);
                    put(col, row);
                    ++col;
                }
            }
        }
        reach(after_->cursor.col, after_->cursor.row, false);
    }

    const std::string& bytes() const { return out_; }

  private:
    struct Cursor {
        int col = 0, row = 0;      // row 0: unknown
        bool pending_wrap = false; // after the last column: the next character goes to the next row
        bool known() const { return row != 0; }
    };

    const Cell& want(int col, int row) const { return after_->at(col, row); }
    std::optional<Cell>& shown(int col, int row)
    {
        return shown_[static_cast<std::size_t>((row - 1) * after_->cols + (col - 1))];
    }
    const std::optional<Cell>& shown(int col, int row) const
    {
        return shown_[static_cast<std::size_t>((row - 1) * after_->cols + (col - 1))];
    }
    bool same(int col, int row) const
    {
        // The right half of a wide character comes with its left half.
        if (want(col, row).ch == static_cast<char32_t>(-1)) return true;
        const auto& s = shown(col, row);
        return s && looks_same(*s, want(col, row));
    }

    // The shorter of: the changes from the pen in force, or a reset and what the need adds.
    void set_pen(const Need& need)
    {
        if (satisfied(pen_, need)) return;
        Cell reset_pen;
        const std::string added = join(changes(reset_pen, need));
        // An empty first parameter is a reset: ESC [ ; 97 ; 44 m.
        const std::string reset = "\x1b[" + (added.empty() ? std::string{} : ";" + added) + "m";
        if (pen_) {
            Cell changed_pen = *pen_;
            const std::string change = "\x1b[" + join(changes(changed_pen, need)) + "m";
            if (change.size() < reset.size()) {
                out_ += change;
                pen_ = changed_pen;
                return;
            }
        }
        out_ += reset;
        pen_ = reset_pen;
    }

    std::string horizontal(int from, int to) const
    {
        if (from == to) return {};
        std::vector<std::string> options{csi(to, 'G')};
        if (to == 1) options.push_back("\r");
        if (to > from) options.push_back(csi(to - from, 'C'));
        if (to < from) {
            options.push_back(csi(from - to, 'D'));
            if (from - to <= 2 && !cursor_.pending_wrap)
                options.push_back(repeated("\b", from - to));
        }
        return shortest(options);
    }

    // The shortest move from the cursor to a cell; for_glyph: a character is written there next,
    // so a pending wrap to the start of the next row counts as being there.
    std::string move(int col, int row, bool for_glyph) const
    {
        if (cursor_.known()) {
            if (cursor_.col == col && cursor_.row == row) return {};
            if (for_glyph && cursor_.pending_wrap && col == 1 && row == cursor_.row + 1) return {};
        }
        std::vector<std::string> options{cursor_position(col, row)};
        if (!cursor_.known()) return options.front();
        const int from = cursor_.col;
        if (row == cursor_.row) {
            options.push_back(horizontal(from, col));
        } else if (row > cursor_.row) {
            const int down = row - cursor_.row;
            for (const auto& v : {csi(down, 'B'), repeated(index_down, down), csi(row, 'd')})
                options.push_back(v + horizontal(from, col));
            for (const auto& v :
                 {csi(down, 'E'), repeated("\r\n", down), repeated(next_line, down)})
                options.push_back(v + horizontal(1, col));
        } else {
            const int up = cursor_.row - row;
            for (const auto& v : {csi(up, 'A'), repeated(reverse_index, up), csi(row, 'd')})
                options.push_back(v + horizontal(from, col));
            options.push_back(csi(up, 'F') + horizontal(1, col));
        }
        return shortest(options);
    }

    // Rewriting the cells up to `col` that already show the right thing, where the pen in
    // force writes them so; nothing when that cannot be done.
    std::optional<std::string> rewrite_to(int col, int row) const
    {
        if (!cursor_.known() || cursor_.pending_wrap || cursor_.row != row || cursor_.col >= col)
            return std::nullopt;
        std::string s;
        for (int c = cursor_.col; c < col; ++c) {
            const Cell& w = want(c, row);
            if (!same(c, row) || w.width != 1) return std::nullopt;
            if (!satisfied(pen_, is_blank(w) ? to_write_blank(w) : to_write(w)))
                return std::nullopt;
            s += is_blank(w) ? std::string(" ") : utf8(w.ch);
        }
        return s;
    }

    std::string way_to(int col, int row, bool for_glyph) const
    {
        std::string way = move(col, row, for_glyph);
        if (auto rewrite = rewrite_to(col, row); rewrite && rewrite->size() < way.size())
            way = *rewrite;
        return way;
    }

    void reach(int col, int row, bool for_glyph)
    {
        out_ += way_to(col, row, for_glyph);
        if (cursor_.pending_wrap && for_glyph && col == 1 && row == cursor_.row + 1) {
            // The character written next wraps there by itself.
            return;
        }
        cursor_ = {col, row, false};
    }

    // Writes the wanted cell at the cursor, which is there (or wraps there).
    void put(int col, int row)
    {
        const Cell& w = want(col, row);
        const bool blank = is_blank(w);
        set_pen(blank ? to_write_blank(w) : to_write(w));
        out_ += blank ? std::string(" ") : utf8(w.ch);
        Cell written = *pen_;
        written.ch = blank ? U' ' : w.ch;
        written.width = w.width;
        shown(col, row) = written;
        const int next = col + std::max(1, w.width);
        if (next > after_->cols)
            cursor_ = {after_->cols, row, true};
        else
            cursor_ = {next, row, false};
    }

    // The next cell from (col, row) on that is not yet right, or the final cursor.
    std::pair<int, int> next_target(int col, int row) const
    {
        for (int r = row; r <= after_->rows; ++r)
            for (int c = (r == row ? col : 1); c <= after_->cols; ++c)
                if (!same(c, r)) return {c, r};
        return {after_->cursor.col, after_->cursor.row};
    }

    // Puts right a run of blanks of one colour from `col`: as spaces, an ECH or an EL, whichever
    // costs least with the move to what comes next. Returns the column after the run.
    int paint_blanks(int col, int row)
    {
        const Cell& first = want(col, row);
        int end = col;
        while (end < after_->cols && is_blank(want(end + 1, row)) &&
               looks_same(want(end + 1, row), first))
            ++end;
        int last = col;
        for (int c = col; c <= end; ++c)
            if (!same(c, row)) last = c;

        std::vector<Encoder> options;
        Encoder spaces = *this;
        spaces.reach(col, row, true);
        for (int c = col; c <= last; ++c)
            spaces.put(c, row);
        options.push_back(spaces);
        if (erasable(first, bce_)) {
            Encoder ech = *this;
            ech.reach(col, row, false);
            ech.set_pen(to_erase(first));
            ech.out_ += csi(last - col + 1, 'X');
            for (int c = col; c <= last; ++c)
                ech.shown(c, row) = erased(*ech.pen_);
            options.push_back(ech);
            if (end == after_->cols) {
                Encoder el = *this;
                el.reach(col, row, false);
                el.set_pen(to_erase(first));
                el.out_ += "\x1b[K";
                for (int c = col; c <= after_->cols; ++c)
                    el.shown(c, row) = erased(*el.pen_);
                options.push_back(el);
            }
        }
        auto cost = [&](const Encoder& e) {
            const auto [c, r] = e.next_target(last + 1 > after_->cols ? 1 : last + 1,
                                              last + 1 > after_->cols ? row + 1 : row);
            return e.out_.size() + e.way_to(c, r, true).size();
        };
        *this = *std::min_element(
            options.begin(), options.end(),
            [&](const Encoder& a, const Encoder& b) { return cost(a) < cost(b); });
        return last + 1;
    }

    const Snapshot* after_;
    std::vector<std::optional<Cell>> shown_;
    Cursor cursor_;
    std::optional<Cell> pen_;
    bool bce_;
    std::string out_;
};

// The background colours of the page's blanks, most used first.
std::vector<Colour> blank_colours(const Snapshot& after)
{
    std::vector<std::pair<int, Colour>> counts;
    for (const Cell& c : after.cells) {
        if (!is_blank(c) || c.reverse) continue;
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& entry) { return entry.second == c.bg; });
        if (it == counts.end())
            counts.push_back({1, c.bg});
        else
            ++it->first;
    }
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Colour> colours;
    for (const auto& entry : counts)
        colours.push_back(entry.second);
    return colours;
}

} // namespace

std::string smallest_encoding(const Snapshot* before, const Snapshot& after, bool bce)
{
    std::vector<std::string> options;
    if (before) {
        Encoder e(before, after, bce);
        e.paint();
        options.push_back(e.bytes());
    }
    std::vector<Colour> colours = bce ? blank_colours(after) : std::vector<Colour>{};
    if (colours.size() > 3) colours.resize(3);
    if (colours.empty() || !bce) colours.push_back(Colour{});
    for (const Colour& background : colours) {
        Encoder e(before, after, bce);
        e.clear(background);
        e.paint();
        options.push_back(e.bytes());
    }
    return shortest(options);
}

} // namespace bench
