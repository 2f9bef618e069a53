// The browser's keyboard events to the PC's key codes. Pure: the page hands over what the event
// says (its key, its physical code, the modifiers held) and gets the codes getch will return,
// or none when the key is the browser's own.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace console::web {

using Codes = std::vector<std::uint8_t>;

// The modifiers held, as pc_keys counts them (shift 1, alt 2, ctrl 4), and the platform key
// (Cmd, Windows) as 8.
struct KeyEvent {
    std::string_view key;  // KeyboardEvent.key: "a", "Enter", "ArrowUp", "F3"
    std::string_view code; // KeyboardEvent.code: "KeyA", "Digit1", "Minus"
    unsigned modifiers = 0;
};

// The codes of one key press; empty when the key is left to the browser: its shortcuts to
// reload, close, leave or switch the tab, keys the PC has no code for, lone modifiers.
Codes key_codes(const KeyEvent& event);

// Text typed in one go (a paste, a phone's keyboard): each character as its code-page-437
// code, a line break as Enter.
Codes text_codes(std::string_view utf8);

} // namespace console::web
