// The Windows console's key events to the PC's key codes. Pure: the platform hands over what a
// KEY_EVENT_RECORD says and gets the codes getch will return, so that the table is tested on
// any system.
#pragma once

#include <cstdint>
#include <vector>

namespace console::windows {

using Codes = std::vector<std::uint8_t>;

// dwControlKeyState's bits, as the console sets them.
enum ControlKeyState : std::uint32_t {
    right_alt_pressed = 0x0001,
    left_alt_pressed = 0x0002,
    right_ctrl_pressed = 0x0004,
    left_ctrl_pressed = 0x0008,
    shift_pressed = 0x0010,
    num_lock_on = 0x0020,
    scroll_lock_on = 0x0040,
    caps_lock_on = 0x0080,
    enhanced_key = 0x0100,
};

// A KEY_EVENT_RECORD's fields.
struct KeyEvent {
    bool down = true;
    std::uint16_t repeat = 1;
    std::uint16_t virtual_key = 0;
    std::uint16_t scan = 0; // the PC keyboard's own scan code for the key's place
    char16_t character = 0; // UTF-16; 0 for a key without a character
    std::uint32_t control_state = 0;
};

// The codes of one key event: each press (repeats included) of a key the PC has a code for.
// Key releases give nothing, except the release of Alt after its digits were typed on the
// numeric keypad, which brings the character they make.
Codes key_codes(const KeyEvent& event);

} // namespace console::windows
