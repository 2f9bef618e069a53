#include "console/web/keyboard.h"

#include "console/cp437.h"
#include "console/pc_keys.h"
#include "console/utf8.h"

#include <optional>

namespace console::web {
namespace {

using namespace console::pc_keys;

constexpr unsigned platform_key = 8;
constexpr std::uint8_t unknown_character = '?';

// The browser's own keys, which the page never takes (Cmd and the Windows key are never the
// page's either): its shortcuts, its F-keys and its Alt+letters. On the PC the program refused
// each of these; Alt+N, Alt+M, Alt+B, Alt+C and Alt+X stay the program's, which acts on them
// (the PC's codes 0 and then '1', '2', '0', '.' and '-'). Letters by their lower-case key.
struct Shortcut {
    std::string_view key;
    unsigned modifiers;
};
constexpr Shortcut browser_shortcuts[] = {
    // reload, close, a new tab or window, quit, open a file
    {"F5", no_modifier},
    {"F5", ctrl},
    {"F5", shift},
    {"r", ctrl},
    {"r", ctrl | shift},
    {"w", ctrl},
    {"w", ctrl | shift},
    {"t", ctrl},
    {"t", ctrl | shift},
    {"n", ctrl},
    {"n", ctrl | shift},
    {"p", ctrl | shift},
    {"q", ctrl},
    {"q", ctrl | shift},
    {"o", ctrl},
    // switching tabs, by turn and by number; muting one
    {"Tab", ctrl},
    {"Tab", ctrl | shift},
    {"PageUp", ctrl},
    {"PageDown", ctrl},
    {"1", ctrl},
    {"2", ctrl},
    {"3", ctrl},
    {"4", ctrl},
    {"5", ctrl},
    {"6", ctrl},
    {"7", ctrl},
    {"8", ctrl},
    {"9", ctrl},
    {"m", ctrl},
    // back and forward, closing the window
    {"ArrowLeft", alt},
    {"ArrowRight", alt},
    {"F4", alt},
    {"F4", ctrl},
    // the address bar and the search box
    {"l", ctrl},
    {"k", ctrl},
    {"e", ctrl},
    {"F6", no_modifier},
    // find, select all
    {"f", ctrl},
    {"g", ctrl},
    {"g", ctrl | shift},
    {"a", ctrl},
    // print, save, view the source, page information, a screenshot
    {"p", ctrl},
    {"s", ctrl},
    {"u", ctrl},
    {"i", ctrl},
    {"s", ctrl | shift},
    // history, downloads, clearing them
    {"h", ctrl},
    {"h", ctrl | shift},
    {"j", ctrl},
    {"y", ctrl | shift},
    {"Delete", ctrl | shift},
    // bookmarks: this page, all tabs, the sidebar, the bar, the manager
    {"d", ctrl},
    {"d", ctrl | shift},
    {"b", ctrl},
    {"b", ctrl | shift},
    {"o", ctrl | shift},
    // add-ons or the tab search
    {"a", ctrl | shift},
    // help, find again (and back), caret browsing, the menu bar and the context menu
    {"F1", no_modifier},
    {"F3", no_modifier},
    {"F3", shift},
    {"F7", no_modifier},
    {"F10", no_modifier},
    {"F10", shift},
    // the focus through the browser's panes, and back
    {"F6", shift},
    // the address bar, the browser's menus (firefox's File, Edit, View, History, Tools and Help,
    // chromium's menu), the home page; chromium's feedback, toolbar and dialogs
    {"d", alt},
    {"f", alt},
    {"e", alt},
    {"v", alt},
    {"s", alt},
    {"t", alt},
    {"h", alt},
    {"Home", alt},
    {"i", alt | shift},
    {"t", alt | shift},
    {"a", alt | shift},
    // full screen, the developer tools
    {"F11", no_modifier},
    {"F12", no_modifier},
    {"i", ctrl | shift},
    {"j", ctrl | shift},
    {"c", ctrl | shift},
    {"k", ctrl | shift},
    {"e", ctrl | shift},
    {"m", ctrl | shift},
    // paste (which arrives as text), zoom
    {"v", ctrl},
    {"v", ctrl | shift},
    {"Insert", shift},
    {"+", ctrl},
    {"+", ctrl | shift},
    {"=", ctrl},
    {"-", ctrl},
    {"0", ctrl},
};

// Keys with a character of their own that the PC codes by themselves.
struct ControlKey {
    std::string_view key;
    std::uint8_t code;
};
constexpr ControlKey control_keys[] = {
    {"Enter", 13},
    {"Backspace", 8},
    {"Escape", 27},
    {"Tab", 9},
};

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_browser_shortcut(const KeyEvent& event)
{
    const unsigned held = event.modifiers & (shift | alt | ctrl);
    for (const Shortcut& shortcut : browser_shortcuts) {
        if (shortcut.modifiers != held) continue;
        if (shortcut.key == event.key) return true;
        if (event.key.size() == 1 && shortcut.key.size() == 1 &&
            lower(event.key[0]) == shortcut.key[0])
            return true;
    }
    return false;
}

// The browser names the cursor keys "ArrowUp" and so on; the PC's table names them "Up".
std::string_view pc_name(std::string_view key)
{
    constexpr std::string_view arrow = "Arrow";
    if (key.starts_with(arrow)) key.remove_prefix(arrow.size());
    return key;
}

// The character that the key's place on the keyboard stands for, whatever the layout makes of
// it with Alt held ("KeyN" is 'n', "Digit1" '1'); 0 for other places.
char character_of_place(std::string_view code)
{
    if (code.size() == 4 && code.starts_with("Key")) return lower(code[3]);
    if (code.size() == 6 && code.starts_with("Digit")) return code[5];
    if (code == "Minus") return '-';
    if (code == "Equal") return '=';
    return 0;
}

// One character from the front of UTF-8 text as the PC's code for its glyph; the bytes it took.
// A byte that is not well-formed UTF-8 is a character of its own that code page 437 lacks.
struct Typed {
    std::uint8_t code;
    std::size_t length;
};

Typed first_character(std::string_view text)
{
    const utf8::Character character = utf8::first(text);
    if (character.status != utf8::Character::Status::complete) return {unknown_character, 1};
    return {cp437::typed_code(character.value), character.length};
}

// A key without a character: 0, then its scan code.
Codes scan_codes(std::uint8_t scan)
{
    return {0, scan};
}

std::optional<Codes> control_key_codes(const KeyEvent& event)
{
    if (event.key == "Tab" && (event.modifiers & shift)) return scan_codes(back_tab.plain);
    for (const ControlKey& entry : control_keys) {
        if (entry.key == event.key) return Codes{entry.code};
    }
    return std::nullopt;
}

} // namespace

Codes key_codes(const KeyEvent& event)
{
    // Cmd and the Windows key belong to the system and the browser.
    if (event.modifiers & platform_key) return {};
    if (is_browser_shortcut(event)) return {};
    const unsigned modifiers = event.modifiers & (shift | alt | ctrl);
    if (const PcKey* key = named_key(pc_name(event.key)))
        return scan_codes(scan_code(*key, modifiers));
    if (auto codes = control_key_codes(event)) return *codes;
    const char place = character_of_place(event.code);
    if ((modifiers & alt) && !(modifiers & ctrl) && place) {
        if (auto code = alt_code(static_cast<unsigned char>(place))) return scan_codes(*code);
    }
    if ((modifiers & ctrl) && !(modifiers & alt)) {
        if (place >= 'a' && place <= 'z') return {static_cast<std::uint8_t>(place - 'a' + 1)};
        if (event.key == " ") return scan_codes(3); // Ctrl+Space: the PC's Ctrl+2
    }
    // A key that types one character: its code. Longer names ("Shift", "Dead", "Unidentified")
    // are keys the PC does not see.
    if (event.key.empty()) return {};
    const Typed typed = first_character(event.key);
    if (typed.length != event.key.size()) return {};
    return {typed.code};
}

Codes text_codes(std::string_view text)
{
    Codes codes;
    while (!text.empty()) {
        const Typed typed = first_character(text);
        text.remove_prefix(typed.length);
        if (typed.code == '\r' || typed.code == '\n') {
            // A line break in either form is one Enter.
            if (typed.code == '\r' && text.starts_with('\n')) text.remove_prefix(1);
            codes.push_back(13);
        } else {
            codes.push_back(typed.code); // a tab is the PC's 9 too
        }
    }
    return codes;
}

} // namespace console::web
