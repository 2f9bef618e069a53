// Brings a real terminal, or a console that takes the same sequences, to the screen model: only
// what changed, as one string of bytes per operation. Pure: the caller writes the bytes.
// Everything that depends on the kind of output is in its Output (output.h), the colours' forms
// in colours.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/colours.h"
#include "console/output.h"
#include "console/screen.h"
#include "console/view.h"

namespace console {

// Everything start() and the frames changed, put back: colours reset, the terminal's own cursor
// shape, the cursor shown, the Alt mode as it was. For the crash handler, which cannot build it.
std::string terminal_reset(const Output& output);

class Renderer {
  public:
    explicit Renderer(const Output& output) : output_(output) {}

    // The terminal's size; a change means a full repaint.
    void resize(int terminal_columns, int terminal_rows);
    // The terminal's content is unknown (after a suspend, say): the next frame paints all,
    // the notice of a terminal too small included.
    void invalidate();
    // Whether the terminal can show the screen (view.h): on 80x25 or more, or on 24 rows with
    // the page's blank top row left out.
    bool can_show(const Screen& screen) const
    {
        return first_row_shown(screen, width_, height_) != 0;
    }
    // The program has put something on the page: from then on the terminal shows it (or the
    // notice that it cannot). Until then the terminal keeps what it shows, and the way out
    // leaves it so.
    bool page_drawn() const { return page_drawn_; }

    // Appends the bytes that make the terminal show the screen, cursor included. Writes
    // nothing when the terminal already shows it.
    void render(const Screen& screen, std::string& out);
    // The cursor was moved by another than the renderer: the next move is to a place in full.
    void forget_cursor() { cursor_column_ = cursor_row_ = 0; }

    // Appends what leaves the terminal as the user had it, the page still on screen: the
    // cursor on a fresh line below the page's text, colours reset, the cursor shape back.
    // Before any page was drawn, only the modes go back.
    void finish(const Screen& screen, std::string& out);

    // The first bytes to send: the cursor shape, Alt as an ESC prefix, and when the terminal
    // is too small for any page, the request to make the window at least 80x25. finish() and
    // terminal_reset() undo them.
    void start(std::string& out);

  private:
    struct Shown {
        std::uint8_t ch = ' ';
        int attr = default_colours;
        bool known = false;
    };

    void put_cursor_below_page(const Screen& screen, std::string& out);
    void paint_notice(std::string& out);
    void first_paint(std::string& out);
    void clear_if_worth_it(const Screen& screen, std::string& out);
    void clear_to(std::uint8_t attribute, std::string& out);
    void render_row(const Screen& screen, int row, std::string& out);
    void put_cell(const Cell& cell, int column, int row, std::string& out);
    void erase_run(std::uint8_t attribute, int column, int row, int length, std::string& out);
    void move_to(int column, int row, std::string& out);
    void set_colours(int attribute, std::string& out);
    void put_glyph(std::uint8_t code, std::string& out);
    // The terminal is as large as the rows it shows: erasing it all erases only the page.
    bool exact_size() const { return width_ == columns && height_ == rows - top_ + 1; }
    int terminal_row(int row) const { return row - top_ + 1; }
    Shown& shown(int column, int row) { return shown_[(row - 1) * columns + (column - 1)]; }

    Output output_;
    int width_ = columns;
    int height_ = rows;
    bool page_drawn_ = false;
    // What the terminal shows: anything (what was there, or what is not known), the notice,
    // or the page as shown_ holds it.
    enum class Shows { anything, notice, page };
    Shows shows_ = Shows::anything;
    int top_ = 1; // the page's row on the terminal's first (view.h); 0 while the notice shows
    std::array<Shown, columns * rows> shown_{};
    int colours_ = colours_unknown; // or default_colours, or a PC attribute
    int cursor_column_ = 0;         // 0: unknown
    int cursor_row_ = 0;
};

} // namespace console
