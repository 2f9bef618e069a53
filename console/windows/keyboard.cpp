#include "console/windows/keyboard.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "console/cp437.h"
#include "console/pc_keys.h"

namespace console::windows {
namespace {

using namespace console::pc_keys;

// The virtual-key codes the program looks at.
enum VirtualKey : std::uint16_t {
    vk_tab = 0x09,
    vk_menu = 0x12, // Alt
    vk_space = 0x20,
    vk_numpad0 = 0x60,
    vk_numpad9 = 0x69,
};

// The keys without a character, by virtual-key code: the same on every layout.
struct NamedVirtualKey {
    std::uint16_t virtual_key;
    PcKey key;
};
constexpr NamedVirtualKey virtual_keys[] = {
    {0x70, f1},   {0x71, f2},        {0x72, f3},      {0x73, f4},   {0x74, f5},    {0x75, f6},
    {0x76, f7},   {0x77, f8},        {0x78, f9},      {0x79, f10},  {0x7A, f11},   {0x7B, f12},
    {0x24, home}, {0x26, up},        {0x21, page_up}, {0x25, left}, {0x27, right}, {0x23, end},
    {0x28, down}, {0x22, page_down}, {0x2D, insert},  {0x2E, del},
};

// The keys that type a character on every layout, by virtual-key code: what they type when the
// console gives the event no character (Wine gives Escape so), plainly and with Ctrl.
struct TypingVirtualKey {
    std::uint16_t virtual_key;
    std::uint8_t plain, with_ctrl; // 0: no code
};
constexpr TypingVirtualKey typing_keys[] = {
    {0x08, 8, 127}, // Backspace
    {0x09, 9, 0},   // Tab
    {0x0D, 13, 10}, // Enter
    {0x1B, 27, 27}, // Escape
    {0x20, ' ', 0}, // Space
    {0x6A, '*', 0}, // the keypad's operators and point
    {0x6B, '+', 0}, //
    {0x6D, '-', 0}, //
    {0x6E, '.', 0}, //
    {0x6F, '/', 0}, //
};
constexpr std::uint16_t vk_a = 0x41, vk_z = 0x5A;

// The code of a key whose event carries no character: its own, where it types the same on every
// layout; Ctrl with a letter its control code; nothing for any other (a dead key, say).
Codes character_less_codes(const KeyEvent& event, unsigned modifiers)
{
    const bool with_ctrl = modifiers & ctrl;
    if (with_ctrl && event.virtual_key >= vk_a && event.virtual_key <= vk_z)
        return {static_cast<std::uint8_t>(event.virtual_key - vk_a + 1)};
    if (!with_ctrl && event.virtual_key >= vk_numpad0 && event.virtual_key <= vk_numpad9)
        return {static_cast<std::uint8_t>('0' + event.virtual_key - vk_numpad0)};
    for (const TypingVirtualKey& entry : typing_keys) {
        if (entry.virtual_key != event.virtual_key) continue;
        const std::uint8_t code = with_ctrl ? entry.with_ctrl : entry.plain;
        if (code == 0) return {};
        return {code};
    }
    return {};
}

// The places of the keys that have an Alt code, by the scan code of the first of each row:
// what the key is on the PC's own layout, whatever the user's layout types there.
struct ScanRow {
    std::uint16_t first_scan;
    std::string_view keys;
};
constexpr ScanRow scan_rows[] = {
    {0x02, "1234567890-="},
    {0x10, "qwertyuiop"},
    {0x1E, "asdfghjkl"},
    {0x2C, "zxcvbnm"},
};

std::optional<unsigned char> place_of(std::uint16_t scan)
{
    for (const ScanRow& row : scan_rows) {
        if (scan >= row.first_scan && scan < row.first_scan + row.keys.size())
            return static_cast<unsigned char>(row.keys[scan - row.first_scan]);
    }
    return std::nullopt;
}

unsigned modifiers_of(std::uint32_t state)
{
    unsigned modifiers = no_modifier;
    if (state & shift_pressed) modifiers |= shift;
    if (state & (left_ctrl_pressed | right_ctrl_pressed)) modifiers |= ctrl;
    if (state & (left_alt_pressed | right_alt_pressed)) modifiers |= alt;
    // AltGr comes as right Alt with left Ctrl; what it types is a character, not a combination.
    if ((state & right_alt_pressed) && (state & left_ctrl_pressed))
        modifiers &= ~static_cast<unsigned>(alt | ctrl);
    return modifiers;
}

bool is_surrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// The code of a typed character. A character beyond the 16 bits comes in two halves; code page
// 437 has none of them, so the second half stands for the whole.
std::optional<std::uint8_t> character_code(char16_t c)
{
    if (c >= 0xD800 && c <= 0xDBFF) return std::nullopt;
    if (is_surrogate(c)) return std::uint8_t{'?'};
    return cp437::typed_code(c);
}

// One press of the key, or nothing when the PC has no code for it (a modifier alone, a dead
// key, Alt with a key outside the Alt rows).
Codes press_codes(const KeyEvent& event)
{
    const unsigned modifiers = modifiers_of(event.control_state);
    for (const NamedVirtualKey& entry : virtual_keys) {
        if (entry.virtual_key == event.virtual_key) return {0, scan_code(entry.key, modifiers)};
    }
    if (modifiers & alt) {
        // Alt with keypad digits composes a character, which comes when Alt is let go.
        if (event.virtual_key >= vk_numpad0 && event.virtual_key <= vk_numpad9) return {};
        if (modifiers & ctrl) return {};
        const auto place = place_of(event.scan);
        if (!place) return {};
        const auto code = alt_code(*place);
        if (!code) return {};
        return {0, *code};
    }
    if (event.virtual_key == vk_tab && (modifiers & shift)) return {0, back_tab.plain};
    // Ctrl+Space and Ctrl+2 (Ctrl+@) are the PC's NUL key: 0, then 3.
    if ((modifiers & ctrl) && (event.virtual_key == vk_space || event.virtual_key == '2'))
        return {0, 3};
    if (event.character == 0) return character_less_codes(event, modifiers);
    if (const auto code = character_code(event.character)) return {*code};
    return {};
}

} // namespace

Codes key_codes(const KeyEvent& event)
{
    if (!event.down) {
        if (event.virtual_key == vk_menu && event.character != 0) {
            if (const auto code = character_code(event.character)) return {*code};
        }
        return {};
    }
    const Codes once = press_codes(event);
    Codes codes;
    for (int i = 0; i < std::max<int>(event.repeat, 1); ++i)
        codes.insert(codes.end(), once.begin(), once.end());
    return codes;
}

} // namespace console::windows
