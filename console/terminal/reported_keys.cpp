#include "console/terminal/reported_keys.h"

#include "console/cp437.h"
#include "console/pc_keys.h"

#include <algorithm>
#include <iterator>

namespace console::keys {
namespace {

using namespace console::pc_keys;

constexpr std::uint8_t tab = 9;
constexpr std::uint8_t escape = 27;
constexpr char32_t delete_character = 0x7F;
constexpr std::uint8_t backspace = 8;

// kitty's: 1 + shift 1, alt 2, ctrl 4, super 8, hyper 16, meta 32, caps lock 64, num lock
// 128. Super and meta count as the PC's Alt, as xterm's meta does; the locks and hyper as
// nothing.
std::optional<unsigned> kitty_modifiers_of(int parameter)
{
    if (parameter == 0) return no_modifier; // left out
    if (parameter < 1 || parameter > 256) return std::nullopt;
    const auto bits = static_cast<unsigned>(parameter - 1);
    return (bits & (shift | alt | ctrl | meta)) | (bits & 32 ? unsigned{meta} : 0u);
}

// kitty's codes for the keypad, in its private-use range; every other code there (the
// modifier keys pressed by themselves, media keys) is no key.
constexpr char32_t kitty_private_first = 0xE000;
constexpr char32_t kitty_private_end = 0xF900;
struct KittyKey {
    char32_t code;
    char character;
};
constexpr KittyKey kitty_keypad[] = {
    {57399, '0'},  {57400, '1'}, {57401, '2'}, {57402, '3'}, {57403, '4'},
    {57404, '5'},  {57405, '6'}, {57406, '7'}, {57407, '8'}, {57408, '9'},
    {57409, '.'},  {57410, '/'}, {57411, '*'}, {57412, '-'}, {57413, '+'},
    {57414, '\r'}, {57415, '='}, {57416, ','}, // the separator, as the keypad in application mode
                                               // gives it
};

// Ctrl with a character other than a letter, as the PC's keyboard gives it.
struct CtrlCharacter {
    char32_t character;
    std::uint8_t code;
};
constexpr CtrlCharacter ctrl_characters[] = {
    {'[', 27}, {'\\', 28}, {']', 29},  {'^', 30},    {'6', 30},
    {'_', 31}, {'-', 31},  {'\r', 10}, {0x7F, 0x7F},
};
constexpr char32_t ctrl_space[] = {' ', '@', '2'};

// The key as the PC would type it. Alt takes the PC's Alt code, or gives Escape then the key.
void emit_reported(char32_t character, unsigned modifiers, Codes& codes)
{
    if (modifiers & (alt | meta)) {
        if (auto code = alt_code(character < 0x80 ? static_cast<unsigned char>(character) : 0)) {
            codes.insert(codes.end(), {0, *code});
            return;
        }
        codes.push_back(escape);
        modifiers &= ~static_cast<unsigned>(alt | meta);
    }
    const bool letter = (character | 0x20) >= 'a' && (character | 0x20) <= 'z';
    if (modifiers & ctrl) {
        if (letter) {
            codes.push_back(static_cast<std::uint8_t>(character & 0x1F));
            return;
        }
        if (std::find(std::begin(ctrl_space), std::end(ctrl_space), character) !=
            std::end(ctrl_space)) {
            codes.insert(codes.end(), {0, 3});
            return;
        }
        for (const CtrlCharacter& c : ctrl_characters) {
            if (c.character == character) {
                codes.push_back(c.code);
                return;
            }
        }
    }
    if (character == tab && (modifiers & shift)) {
        codes.insert(codes.end(), {0, scan_code(back_tab, no_modifier)});
    } else if (character == delete_character) {
        codes.push_back(backspace); // kitty's Backspace, whatever the erase character
    } else if (character < 0x80) {
        codes.push_back(static_cast<std::uint8_t>(character));
    } else {
        codes.push_back(cp437::typed_code(character));
    }
}

bool is_c1_control(char32_t c)
{
    return c >= 0x80 && c <= 0x9F;
}

// The character a reported key stands for: kitty's keypad keys as their characters, a
// shifted letter as the capital (or the shifted key kitty names after ':'); 0 for no key,
// which a control of the 8-bit set never is.
char32_t reported_character(const Parameter& key, unsigned modifiers)
{
    auto code = static_cast<char32_t>(key.values[0]);
    if (code >= kitty_private_first && code < kitty_private_end) {
        for (const KittyKey& k : kitty_keypad)
            if (k.code == code) return static_cast<char32_t>(k.character);
        return 0;
    }
    if (code == 0 || code >= 0x110000 || (code >= 0xD800 && code <= 0xDFFF) || is_c1_control(code))
        return 0;
    if (modifiers & shift) {
        const auto shifted = static_cast<char32_t>(key.values[1]);
        if (key.count > 1 && shifted > 0 && shifted < 0x110000 && !is_c1_control(shifted))
            return shifted;
        if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
    }
    return code;
}

constexpr int key_released = 3; // kitty's event type after the modifiers: 1 press, 2 repeat

void emit_reported_key(const Parameter& key, const Parameter& modifier_field, Codes& codes)
{
    auto modifiers = kitty_modifiers_of(modifier_field.values[0]);
    if (!modifiers || (modifier_field.count > 1 && modifier_field.values[1] == key_released))
        return;
    if (char32_t character = reported_character(key, *modifiers))
        emit_reported(character, *modifiers, codes);
}

} // namespace

// CSI code ; modifiers u (a third field, the text, adds nothing) and CSI 27 ; modifiers ;
// code ~.
bool decode_reported_key(char final, const Parameters& p, Codes& codes)
{
    if (final == 'u' && p.count >= 1) {
        emit_reported_key(p.fields[0], p.fields[1], codes);
        return true;
    }
    constexpr int modify_other_keys = 27;
    if (final == '~' && p.count == 3 && p[0] == modify_other_keys && p.plain(3)) {
        emit_reported_key(p.fields[2], p.fields[1], codes);
        return true;
    }
    return false;
}

} // namespace console::keys
