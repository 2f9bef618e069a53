// Brings a real terminal to the screen model: only what changed, as one string of bytes per
// operation. Pure: the caller writes the bytes. Everything that depends on the kind of terminal
// is in a Profile, chosen from a table by TERM.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace console {

struct Profile {
    enum class Colours { xterm, linux_console };
    Colours colours = Colours::xterm;
    bool bce = true;             // erasing fills with the current background colour
    bool utf8 = true;            // glyphs as UTF-8; ASCII stand-ins otherwise
    std::string_view cursor_on;  // shows the PC's blinking underline cursor, where the terminal can
    std::string_view cursor_off; // puts the terminal's own cursor shape back
    bool size_request = true;    // honours the xterm request to resize the window
};

// The profile for a TERM value; terminfo_bce is what terminfo says of background-colour erase.
Profile profile_for(std::string_view term, bool terminfo_bce, bool utf8);

// The SGR sequence that changes the terminal's colours from `from` (-1: unknown) to `to`.
std::string colour_change(const Profile& profile, int from, std::uint8_t to);

class Renderer {
  public:
    explicit Renderer(const Profile& profile) : profile_(profile) {}

    // The terminal's size; a change means a full repaint.
    void resize(int terminal_columns, int terminal_rows);
    // The terminal's content is unknown (after a suspend, say): the next frame paints all,
    // the notice of a terminal too small included.
    void invalidate()
    {
        painted_ = false;
        notice_shown_ = false;
    }
    bool too_small() const { return width_ < columns || height_ < rows; }

    // Appends the bytes that make the terminal show the screen, cursor included. Writes
    // nothing when the terminal already shows it.
    void render(const Screen& screen, std::string& out);

    // Appends what leaves the terminal as the user had it, the page still on screen: the
    // cursor on a fresh line below the page's text, colours reset, the cursor shape back.
    void finish(const Screen& screen, std::string& out);

    // The first bytes to send: the cursor shape, and when too small, the request to make the
    // window at least 80x25.
    void start(std::string& out);

  private:
    struct Shown {
        std::uint8_t ch = ' ';
        int attr = -1; // -1: the terminal's default colours
        bool known = false;
    };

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
    bool exact_size() const { return width_ == columns && height_ == rows; }
    Shown& shown(int column, int row) { return shown_[(row - 1) * columns + (column - 1)]; }

    Profile profile_;
    int width_ = columns;
    int height_ = rows;
    bool painted_ = false;
    bool notice_shown_ = false;
    std::array<Shown, columns * rows> shown_{};
    int colours_ = -2;      // -2: unknown; -1: the terminal's defaults; else a PC attribute
    int cursor_column_ = 0; // 0: unknown
    int cursor_row_ = 0;
};

} // namespace console
