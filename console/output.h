// What the output side of a console makes of the renderer's bytes (render.h): the colours it
// takes, whether erasing colours, the character set, the cursor's shape. The terminal's profile
// fills it in on Unix (console/terminal/profile.h), the Windows console where it takes
// virtual-terminal sequences.
#pragma once

#include <string_view>

namespace console {

struct Output {
    enum class Colours {
        xterm,         // the sixteen ANSI colours, the terminal's theme
        rgb,           // the PC's own sixteen, as 24-bit colours
        linux_console, // eight colours, bright as bold
    };
    Colours colours = Colours::xterm;
    bool bce = true;             // erasing fills with the current background colour
    bool utf8 = true;            // glyphs as UTF-8; ASCII stand-ins otherwise
    std::string_view cursor_on;  // shows the PC's blinking underline cursor, where the output can
    std::string_view cursor_off; // puts the output's own cursor shape back
    bool size_request = true;    // honours the xterm request to resize the window
    bool alt_as_escape = true;   // xterm's mode that sends Alt as an ESC prefix is set for the run
    // Glyphs of East Asian ambiguous width may take two columns (an East Asian locale): they
    // are sent as their ASCII stand-ins, which Unicode makes narrow, so no row ever shifts.
    bool ambiguous_wide = false;
    // CR and LF move the cursor as the sequences do. Not on a console that keeps the sequences
    // as characters of its own and hands them on to a terminal (wine's): it acts on CR and LF
    // itself, so the moves are all sequences there (CSI n D, IND, NEL).
    bool c0_moves = true;
    // What the notice of a screen too small calls it.
    std::string_view screen_name = "terminal";
};

} // namespace console
