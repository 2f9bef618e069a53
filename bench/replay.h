// What a terminal shows after a given stream of bytes: a fresh emulator, the end-to-end
// harness's own (emulator.h), fed the bytes, read back as a snapshot. The benchmark takes the
// screens before and after a repaint this way from one session's byte log, and checks that the
// smallest encoding it computes really yields the same screen.
#pragma once

#include <string_view>
#include <vector>

#include "emulator.h"

namespace bench {

struct Snapshot {
    int cols = 80, rows = 25;
    std::vector<e2e::Cell> cells; // row by row
    e2e::Position cursor;
    e2e::Cell pen; // the colours and attributes the next character would get

    const e2e::Cell& at(int col, int row) const
    {
        return cells[static_cast<std::size_t>((row - 1) * cols + (col - 1))];
    }
};

bool is_blank(const e2e::Cell& cell);
// Two cells a user cannot tell apart: same character and colours; for blanks, only the colour
// that shows.
bool looks_same(const e2e::Cell& a, const e2e::Cell& b);
// Same cells and same cursor position.
bool same_screen(const Snapshot& a, const Snapshot& b);

class Replay {
  public:
    explicit Replay(int cols = 80, int rows = 25);

    void feed(std::string_view bytes);
    Snapshot snapshot() const;

  private:
    e2e::Emulator emulator_;
};

// The screen after the first `length` bytes of a log.
Snapshot screen_after(std::string_view log, std::size_t length, int cols = 80, int rows = 25);

} // namespace bench
