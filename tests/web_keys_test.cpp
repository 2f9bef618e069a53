// The page's keyboard gives the PC codes that the terminal gives for the same keys: each
// browser key event beside the bytes xterm sends for that key, both decoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/keys.h"
#include "console/web/keyboard.h"

namespace {

using console::web::Codes;
using console::web::key_codes;
using console::web::KeyEvent;
using console::web::text_codes;

constexpr unsigned shift = 1, alt = 2, ctrl = 4, platform = 8;

Codes terminal_codes(const std::string& bytes)
{
    return console::keys::decode(bytes, false).codes;
}

struct SameKey {
    KeyEvent event;
    std::string xterm; // what xterm sends for the key
};

const SameKey same_keys[] = {
    {{"F2", "F2", 0}, "\x1bOQ"},
    {{"F4", "F4", 0}, "\x1bOS"},
    {{"F1", "F1", shift}, "\x1b[1;2P"},
    {{"F3", "F3", ctrl}, "\x1b[1;5R"},
    {{"F10", "F10", alt}, "\x1b[21;3~"},
    {{"F12", "F12", shift}, "\x1b[24;2~"},
    {{"F7", "F7", ctrl}, "\x1b[18;5~"},
    {{"ArrowUp", "ArrowUp", 0}, "\x1b[A"},
    {{"ArrowDown", "ArrowDown", 0}, "\x1b[B"},
    {{"ArrowLeft", "ArrowLeft", ctrl}, "\x1b[1;5D"},
    {{"ArrowRight", "ArrowRight", ctrl}, "\x1b[1;5C"},
    {{"Home", "Home", 0}, "\x1b[H"},
    {{"End", "End", ctrl}, "\x1b[1;5F"},
    {{"PageUp", "PageUp", 0}, "\x1b[5~"},
    {{"PageDown", "PageDown", 0}, "\x1b[6~"},
    {{"Insert", "Insert", 0}, "\x1b[2~"},
    {{"Delete", "Delete", 0}, "\x1b[3~"},
    {{"Enter", "Enter", 0}, "\r"},
    {{"Enter", "NumpadEnter", 0}, "\r"},
    {{"Backspace", "Backspace", 0}, "\x7f"},
    {{"Escape", "Escape", 0}, "\x1b"},
    {{"Tab", "Tab", 0}, "\t"},
    {{"Tab", "Tab", shift}, "\x1b[Z"},
    {{"n", "KeyN", alt}, "\x1bn"},
    {{"N", "KeyN", alt | shift}, "\x1bN"},
    {{"m", "KeyM", alt}, "\x1bm"},
    {{"b", "KeyB", alt}, "\033b"},
    {{"c", "KeyC", alt}, "\033c"},
    {{"x", "KeyX", alt}, "\x1bx"},
    {{"q", "KeyQ", alt}, "\x1bq"},
    {{"1", "Digit1", alt},
     "\x1b"
     "1"},
    {{"-", "Minus", alt}, "\x1b-"},
    {{"=", "Equal", alt}, "\x1b="},
    {{"x", "KeyX", ctrl}, "\x18"},
    {{"z", "KeyZ", ctrl}, "\x1a"},
    {{"y", "KeyY", ctrl}, "\x19"},
    {{"c", "KeyC", ctrl}, "\x03"},
    {{" ", "Space", ctrl}, std::string(1, '\0')},
    {{"5", "Digit5", 0}, "5"},
    {{"5", "Numpad5", 0}, "5"},
    {{".", "Period", 0}, "."},
    {{"A", "KeyA", shift}, "A"},
    {{"é", "Quote", 0}, "\xc3\xa9"},
    {{"½", "Digit5", 0}, "\xc2\xbd"},
    {{"€", "KeyE", 0}, "\xe2\x82\xac"},
};

TEST(WebKeys, GiveTheCodesTheTerminalGivesForTheSameKey)
{
    for (const SameKey& c : same_keys) {
        const Codes expected = terminal_codes(c.xterm);
        ASSERT_FALSE(expected.empty()) << c.event.key;
        EXPECT_EQ(key_codes(c.event), expected)
            << c.event.key << " " << c.event.code << " +" << c.event.modifiers;
    }
}

// Alt with a letter is the PC's Alt code for the key's place, whatever the layout types there
// (a Mac's Option+N types a dead key; the AltGr layouts give other characters).
TEST(WebKeys, AltTakesTheKeysPlace)
{
    EXPECT_EQ(key_codes({"Dead", "KeyN", alt}), (Codes{0, 49}));
    EXPECT_EQ(key_codes({"ñ", "KeyN", alt}), (Codes{0, 49}));
}

// The browser keeps its own: reload, close, tabs (by number too), find, select all, print, save,
// history, bookmarks, paste (which comes as text), its F-keys and Alt+letters, the platform
// key's shortcuts, lone modifiers and keys that name no key the PC has.
TEST(WebKeys, LeaveTheBrowsersOwnKeysToIt)
{
    const KeyEvent browser_keys[] = {
        {"F1", "F1", 0},
        {"F3", "F3", 0},
        {"F3", "F3", shift},
        {"F6", "F6", 0},
        {"F6", "F6", shift},
        {"F7", "F7", 0},
        {"F10", "F10", 0},
        {"F10", "F10", shift},
        {"d", "KeyD", alt},
        {"D", "KeyD", alt},
        {"f", "KeyF", alt},
        {"e", "KeyE", alt},
        {"v", "KeyV", alt},
        {"s", "KeyS", alt},
        {"t", "KeyT", alt},
        {"h", "KeyH", alt},
        {"Home", "Home", alt},
        {"I", "KeyI", alt | shift},
        {"T", "KeyT", alt | shift},
        {"A", "KeyA", alt | shift},
        {"F5", "F5", 0},
        {"F5", "F5", ctrl},
        {"r", "KeyR", ctrl},
        {"R", "KeyR", ctrl | shift},
        {"w", "KeyW", ctrl},
        {"t", "KeyT", ctrl},
        {"Tab", "Tab", ctrl},
        {"PageDown", "PageDown", ctrl},
        {"ArrowLeft", "ArrowLeft", alt},
        {"F4", "F4", alt},
        {"l", "KeyL", ctrl},
        {"F11", "F11", 0},
        {"F12", "F12", 0},
        {"v", "KeyV", ctrl},
        {"Insert", "Insert", shift},
        {"f", "KeyF", ctrl},
        {"g", "KeyG", ctrl},
        {"G", "KeyG", ctrl | shift},
        {"a", "KeyA", ctrl},
        {"1", "Digit1", ctrl},
        {"9", "Digit9", ctrl},
        {"p", "KeyP", ctrl},
        {"s", "KeyS", ctrl},
        {"h", "KeyH", ctrl},
        {"H", "KeyH", ctrl | shift},
        {"d", "KeyD", ctrl},
        {"B", "KeyB", ctrl | shift},
        {"O", "KeyO", ctrl | shift},
        {"j", "KeyJ", ctrl},
        {"u", "KeyU", ctrl},
        {"Delete", "Delete", ctrl | shift},
        {"+", "Equal", ctrl | shift},
        {"f", "KeyF", platform},
        {"1", "Digit1", platform},
        {"c", "KeyC", platform},
        {"q", "KeyQ", platform},
        {"Shift", "ShiftLeft", shift},
        {"Control", "ControlLeft", ctrl},
        {"CapsLock", "CapsLock", 0},
        {"Unidentified", "", 0},
        {"Process", "KeyA", 0},
        {"AudioVolumeUp", "AudioVolumeUp", 0},
        {"", "", 0},
    };
    for (const KeyEvent& event : browser_keys)
        EXPECT_EQ(key_codes(event), Codes{}) << event.key << " +" << event.modifiers;
}

TEST(WebText, TypesEachCharacterInOrder)
{
    struct Case {
        const char* text;
        Codes codes;
    };
    const Case cases[] = {
        {"100\r\n3", {'1', '0', '0', 13, '3'}}, // a line break in either form is one Enter
        {"1\n\n2\r", {'1', 13, 13, '2', 13}},
        {"a\tb", {'a', 9, 'b'}},
        {"\xc2\xbd\xe2\x82\xac", {171, '?'}}, // the PC's one-half; no euro sign in code page 437
        {"\xff"
         "1",
         {'?', '1'}}, // a broken byte is one unknown character
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_codes(c.text), c.codes) << c.text;
}

} // namespace
