// The PC keyboard's codes for keys without a character: what getch gives after the 0, for each
// key plain and with Shift, Ctrl or Alt. Every platform's keyboard maps its keys through these.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace console::pc_keys {

// Key codes as getch returns them: 0 then the scan code for keys without a character.
using Codes = std::vector<std::uint8_t>;

// Modifier bits as xterm counts them: its parameter is 1 + these.
enum Modifier : unsigned { no_modifier = 0, shift = 1, alt = 2, ctrl = 4, meta = 8 };

// The scan codes of a key without a character, plain and with each modifier; 0 where the PC has
// no code for that combination, which then gives the plain code.
struct PcKey {
    std::uint8_t plain, shift, ctrl, alt;
};

constexpr PcKey function_key(int n) // F1-F10
{
    return {static_cast<std::uint8_t>(58 + n), static_cast<std::uint8_t>(83 + n),
            static_cast<std::uint8_t>(93 + n), static_cast<std::uint8_t>(103 + n)};
}

inline constexpr PcKey f1 = function_key(1), f2 = function_key(2), f3 = function_key(3),
                       f4 = function_key(4), f5 = function_key(5), f6 = function_key(6),
                       f7 = function_key(7), f8 = function_key(8), f9 = function_key(9),
                       f10 = function_key(10);
inline constexpr PcKey f11{133, 135, 137, 139}, f12{134, 136, 138, 140};
inline constexpr PcKey home{71, 0, 119, 0}, up{72, 0, 0, 0}, page_up{73, 0, 132, 0},
    left{75, 0, 115, 0}, right{77, 0, 116, 0}, end{79, 0, 117, 0}, down{80, 0, 0, 0},
    page_down{81, 0, 118, 0}, insert{82, 0, 0, 0}, del{83, 0, 0, 0}, back_tab{15, 0, 0, 0};

// The keys without a character by name, for platforms whose keyboard names its keys (the
// browser's "F1", "ArrowUp" less its "Arrow", "PageDown").
struct NamedKey {
    std::string_view name;
    PcKey key;
};
inline constexpr NamedKey named_keys[] = {
    {"F1", f1},         {"F2", f2},       {"F3", f3},     {"F4", f4},     {"F5", f5},
    {"F6", f6},         {"F7", f7},       {"F8", f8},     {"F9", f9},     {"F10", f10},
    {"F11", f11},       {"F12", f12},     {"Home", home}, {"Up", up},     {"PageUp", page_up},
    {"Left", left},     {"Right", right}, {"End", end},   {"Down", down}, {"PageDown", page_down},
    {"Insert", insert}, {"Delete", del},
};

// The key of that name, if the PC has it.
const PcKey* named_key(std::string_view name);

// Alt+key as the PC codes it: the letter rows and the digit row.
struct AltRow {
    std::string_view keys;
    std::uint8_t first_code;
};
inline constexpr AltRow alt_rows[] = {
    {"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"1234567890", 120}, {"-=", 130},
};

// The PC gives one code per key: Alt over Ctrl over Shift, as its keyboard handler does; a
// combination it has no code for is the plain key.
std::uint8_t scan_code(const PcKey& key, unsigned modifiers);

// Alt with a letter, a digit, '-' or '=': the code the PC gives after the 0, if it has one.
std::optional<std::uint8_t> alt_code(unsigned char c);

} // namespace console::pc_keys
