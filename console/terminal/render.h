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
    enum class Colours {
        xterm,         // the sixteen ANSI colours, the terminal's theme
        rgb,           // the PC's own sixteen, as 24-bit colours
        linux_console, // eight colours, bright as bold
    };
    Colours colours = Colours::xterm;
    bool bce = true;             // erasing fills with the current background colour
    bool utf8 = true;            // glyphs as UTF-8; ASCII stand-ins otherwise
    std::string_view cursor_on;  // shows the PC's blinking underline cursor, where the terminal can
    std::string_view cursor_off; // puts the terminal's own cursor shape back
    bool size_request = true;    // honours the xterm request to resize the window
    bool alt_as_escape = true;   // xterm's mode that sends Alt as an ESC prefix is set for the run
    // Glyphs of East Asian ambiguous width may take two columns (an East Asian locale): they
    // are sent as their ASCII stand-ins, which Unicode makes narrow, so no row ever shifts.
    bool ambiguous_wide = false;
};

// Whether the PC's glyph for a code is of East Asian ambiguous width (Unicode's
// EastAsianWidth: A), drawn two columns wide by terminals set for East Asian text.
bool ambiguous_width(std::uint8_t code);

// The profile for a TERM value; terminfo_bce is what terminfo says of background-colour erase,
// colorterm the value of COLORTERM ("truecolor" or "24bit": the terminal shows 24-bit colour).
Profile profile_for(std::string_view term, bool terminfo_bce, bool utf8,
                    std::string_view colorterm = {});

// The PC's sixteen colours by its numbers (blue in bit 0, red in bit 2, bright in bit 3): the
// ANSI palette index each is sent as, and its exact value in the PC's text mode.
struct PcColour {
    int ansi;
    std::uint32_t rgb;
};
inline constexpr std::array<PcColour, 16> pc_colours{{
    {0, 0x000000},
    {4, 0x0000AA},
    {2, 0x00AA00},
    {6, 0x00AAAA},
    {1, 0xAA0000},
    {5, 0xAA00AA},
    {3, 0xAA5500},
    {7, 0xAAAAAA},
    {8, 0x555555},
    {12, 0x5555FF},
    {10, 0x55FF55},
    {14, 0x55FFFF},
    {9, 0xFF5555},
    {13, 0xFF55FF},
    {11, 0xFFFF55},
    {15, 0xFFFFFF},
}};

// The PC's colour number sent as that ANSI palette index (0-15).
int pc_colour_of_ansi(int ansi);

// The attribute the terminal is known to show (Renderer's colours): none yet, or its defaults.
inline constexpr int colours_unknown = -2;
inline constexpr int default_colours = -1;

// The SGR sequence that changes the terminal's colours from `from` (default_colours or
// colours_unknown: start from a reset) to `to`.
std::string colour_change(const Profile& profile, int from, std::uint8_t to);

// Everything start() and the frames changed, put back: colours reset, the terminal's own cursor
// shape, the cursor shown, the Alt mode as it was. For the crash handler, which cannot build it.
std::string terminal_reset(const Profile& profile);

class Renderer {
  public:
    explicit Renderer(const Profile& profile) : profile_(profile) {}

    // The terminal's size; a change means a full repaint.
    void resize(int terminal_columns, int terminal_rows);
    // The terminal's content is unknown (after a suspend, say): the next frame paints all,
    // the notice of a terminal too small included.
    void invalidate()
    {
        page_painted_ = false;
        notice_shown_ = false;
    }
    bool too_small() const { return width_ < columns || height_ < rows; }

    // Appends the bytes that make the terminal show the screen, cursor included. Writes
    // nothing when the terminal already shows it.
    void render(const Screen& screen, std::string& out);

    // Appends what leaves the terminal as the user had it, the page still on screen: the
    // cursor on a fresh line below the page's text, colours reset, the cursor shape back.
    void finish(const Screen& screen, std::string& out);

    // The first bytes to send: the cursor shape, Alt as an ESC prefix, and when too small, the
    // request to make the window at least 80x25. finish() and terminal_reset() undo them.
    void start(std::string& out);

  private:
    struct Shown {
        std::uint8_t ch = ' ';
        int attr = default_colours;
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
    bool page_painted_ = false; // the page is on the terminal, not the notice or what was there
    bool notice_shown_ = false;
    std::array<Shown, columns * rows> shown_{};
    int colours_ = colours_unknown; // or default_colours, or a PC attribute
    int cursor_column_ = 0;         // 0: unknown
    int cursor_row_ = 0;
};

} // namespace console
