// The Windows console's key events give the PC codes that the terminal and the browser give for
// the same keys: each KEY_EVENT_RECORD (as Windows fills it on a US layout) beside the bytes
// xterm sends and the browser's event for that key, all three decoded.
#include <gtest/gtest.h>

#include <string>

#include "console/terminal/keys.h"
#include "console/web/keyboard.h"
#include "console/windows/keyboard.h"

namespace {

using console::windows::Codes;
using console::windows::key_codes;
using console::windows::KeyEvent;
namespace web = console::web;

constexpr std::uint32_t shift = console::windows::shift_pressed,
                        left_alt = console::windows::left_alt_pressed,
                        right_alt = console::windows::right_alt_pressed,
                        left_ctrl = console::windows::left_ctrl_pressed,
                        enhanced = console::windows::enhanced_key;

// A key press: virtual-key code, scan code, character, control-key state.
KeyEvent press(std::uint16_t virtual_key, std::uint16_t scan, char16_t character,
               std::uint32_t state = 0)
{
    return {true, 1, virtual_key, scan, character, state};
}

struct SameKey {
    KeyEvent windows;
    std::string xterm;     // what xterm sends for the key
    web::KeyEvent browser; // the browser's event (none: the browser keeps the key); the
                           // modifiers as pc_keys counts them
};

constexpr unsigned web_shift = 1, web_alt = 2, web_ctrl = 4;

const SameKey same_keys[] = {
    // F1 and F3 the browser keeps (help, find again).
    {press(0x70, 0x3B, 0), "\x1bOP", {}},
    {press(0x72, 0x3D, 0), "\x1bOR", {}},
    {press(0x72, 0x3D, 0, shift), "\x1b[1;2R", {}},
    {press(0x79, 0x44, 0, left_alt), "\x1b[21;3~", {"F10", "F10", web_alt}},
    {press(0x7B, 0x58, 0, shift), "\x1b[24;2~", {"F12", "F12", web_shift}},
    {press(0x76, 0x41, 0, left_ctrl), "\x1b[18;5~", {"F7", "F7", web_ctrl}},
    {press(0x26, 0x48, 0, enhanced), "\x1b[A", {"ArrowUp", "ArrowUp", 0}},
    {press(0x28, 0x50, 0, enhanced), "\x1b[B", {"ArrowDown", "ArrowDown", 0}},
    {press(0x25, 0x4B, 0, enhanced | left_ctrl), "\x1b[1;5D", {"ArrowLeft", "ArrowLeft", web_ctrl}},
    {press(0x27, 0x4D, 0, enhanced | left_ctrl),
     "\x1b[1;5C",
     {"ArrowRight", "ArrowRight", web_ctrl}},
    {press(0x24, 0x47, 0, enhanced), "\x1b[H", {"Home", "Home", 0}},
    {press(0x23, 0x4F, 0, enhanced | left_ctrl), "\x1b[1;5F", {"End", "End", web_ctrl}},
    {press(0x21, 0x49, 0, enhanced), "\x1b[5~", {"PageUp", "PageUp", 0}},
    {press(0x22, 0x51, 0, enhanced), "\x1b[6~", {"PageDown", "PageDown", 0}},
    {press(0x2D, 0x52, 0, enhanced), "\x1b[2~", {"Insert", "Insert", 0}},
    {press(0x2E, 0x53, 0, enhanced), "\x1b[3~", {"Delete", "Delete", 0}},
    {press(0x0D, 0x1C, u'\r'), "\r", {"Enter", "Enter", 0}},
    {press(0x0D, 0x1C, u'\r', enhanced), "\r", {"Enter", "NumpadEnter", 0}},
    {press(0x08, 0x0E, u'\b'), "\x7f", {"Backspace", "Backspace", 0}},
    {press(0x1B, 0x01, 0x1B), "\x1b", {"Escape", "Escape", 0}},
    {press(0x09, 0x0F, u'\t'), "\t", {"Tab", "Tab", 0}},
    {press(0x09, 0x0F, u'\t', shift), "\x1b[Z", {"Tab", "Tab", web_shift}},
    {press(0x4E, 0x31, u'n', left_alt), "\x1bn", {"n", "KeyN", web_alt}},
    {press(0x4E, 0x31, u'N', left_alt | shift), "\x1bN", {"N", "KeyN", web_alt | web_shift}},
    {press(0x31, 0x02, u'1', left_alt),
     "\x1b"
     "1",
     {"1", "Digit1", web_alt}},
    {press(0xBD, 0x0C, u'-', left_alt), "\x1b-", {"-", "Minus", web_alt}},
    {press(0xBB, 0x0D, u'=', left_alt), "\x1b=", {"=", "Equal", web_alt}},
    // Ctrl+A and Ctrl+F the browser keeps (select all, find).
    {press(0x41, 0x1E, 0x01, left_ctrl), "\x01", {}},
    {press(0x5A, 0x2C, 0x1A, left_ctrl), "\x1a", {"z", "KeyZ", web_ctrl}},
    {press(0x46, 0x21, 0x06, left_ctrl), "\x06", {}},
    {press(0x20, 0x39, u' ', left_ctrl), std::string(1, '\0'), {" ", "Space", web_ctrl}},
    {press(0x35, 0x06, u'5'), "5", {"5", "Digit5", 0}},
    {press(0x65, 0x4C, u'5', console::windows::num_lock_on), "5", {"5", "Numpad5", 0}},
    {press(0xBE, 0x34, u'.'), ".", {".", "Period", 0}},
    {press(0x41, 0x1E, u'A', shift), "A", {"A", "KeyA", web_shift}},
    {press(0xDE, 0x28, u'é'), "\xc3\xa9", {"é", "Quote", 0}},
    {press(0x35, 0x06, u'½'), "\xc2\xbd", {"½", "Digit5", 0}},
    // AltGr+E on a European layout: right Alt with left Ctrl types the character.
    {press(0x45, 0x12, u'€', right_alt | left_ctrl), "\xe2\x82\xac", {"€", "KeyE", 0}},
};

TEST(WindowsKeys, GiveTheCodesTheTerminalAndTheBrowserGiveForTheSameKey)
{
    for (const SameKey& c : same_keys) {
        const Codes terminal = console::keys::decode(c.xterm, false).codes;
        ASSERT_FALSE(terminal.empty()) << c.xterm;
        EXPECT_EQ(key_codes(c.windows), terminal)
            << c.xterm << " vk " << c.windows.virtual_key << " state " << c.windows.control_state;
        if (!c.browser.key.empty()) {
            EXPECT_EQ(web::key_codes(c.browser), terminal) << c.browser.key;
        }
    }
}

// What only the console's events carry: releases, repeats, modifiers alone, the places of
// keys, characters composed on the keypad or beyond 16 bits.
TEST(WindowsKeys, TakeWhatOnlyTheConsolesEventsSay)
{
    struct Case {
        const char* what;
        KeyEvent event;
        Codes codes;
    };
    const Case cases[] = {
        {"a release", {false, 1, 0x31, 0x02, u'1', 0}, {}},
        {"a key held: each repeat", {true, 3, 0x31, 0x02, u'1', 0}, {'1', '1', '1'}},
        {"F1 held", {true, 2, 0x70, 0x3B, 0, 0}, {0, 59, 0, 59}},
        {"Shift alone", press(0x10, 0x2A, 0, shift), {}},
        {"Ctrl alone", press(0x11, 0x1D, 0, left_ctrl), {}},
        {"Alt alone", press(0x12, 0x38, 0, left_alt), {}},
        {"Caps Lock", press(0x14, 0x3A, 0), {}},
        {"the Windows key", press(0x5B, 0x5B, 0, enhanced), {}},
        {"a dead key", press(0xDE, 0x28, 0), {}},
        // Wine sets no ENHANCED_KEY: the cursor keys are the same keys without it.
        {"Up without the enhanced flag", press(0x26, 0x48, 0), {0, 72}},
        {"Shift+F1", press(0x70, 0x3B, 0, shift), {0, 84}},
        {"Ctrl+F1", press(0x70, 0x3B, 0, left_ctrl), {0, 94}},
        {"Alt+F1", press(0x70, 0x3B, 0, left_alt), {0, 104}},
        // The Alt code is the key's place: Alt+N as the PC gives it, 0 then 49, also where the
        // layout types another letter there (AZERTY's A on the PC's Q).
        {"Alt+N", press(0x4E, 0x31, u'n', left_alt), {0, 49}},
        {"Alt on AZERTY's A", press(0x41, 0x10, u'a', left_alt), {0, 16}},
        {"right Alt alone is Alt", press(0x4E, 0x31, u'n', right_alt), {0, 49}},
        {"Alt with a key outside the Alt rows", press(0xBE, 0x34, u'.', left_alt), {}},
        {"AltGr+Q on a German layout", press(0x51, 0x10, u'@', right_alt | left_ctrl), {'@'}},
        {"Ctrl+Alt with a letter", press(0x41, 0x1E, 0, left_alt | left_ctrl), {}},
        {"Ctrl+2, the PC's NUL", press(0x32, 0x03, 0, left_ctrl), {0, 3}},
        {"Ctrl+Enter", press(0x0D, 0x1C, u'\n', left_ctrl), {10}},
        // Alt with keypad digits composes a character, given as Alt is let go.
        {"a keypad digit with Alt",
         press(0x61, 0x4F, 0, left_alt | console::windows::num_lock_on),
         {}},
        {"Alt let go after 0233", {false, 1, 0x12, 0x38, u'é', 0}, {130}},
        {"Alt let go, nothing composed", {false, 1, 0x12, 0x38, 0, 0}, {}},
        {"a character outside code page 437", press(0x45, 0x12, u'€'), {'?'}},
        {"the first half of a character beyond 16 bits", press(0, 0, 0xD83D), {}},
        {"its second half", press(0, 0, 0xDE00), {'?'}},
        {"the PC's one-half", press(0x35, 0x06, u'½'), {171}},
        // Keys the console gives without their character (Wine: Escape), by the virtual key.
        {"Escape without its character", press(0x1B, 0x01, 0), {27}},
        {"Enter without its character", press(0x0D, 0x1C, 0), {13}},
        {"Ctrl+Enter without its character", press(0x0D, 0x1C, 0, left_ctrl), {10}},
        {"Backspace without its character", press(0x08, 0x0E, 0), {8}},
        {"Ctrl+Backspace without its character", press(0x08, 0x0E, 0, left_ctrl), {127}},
        {"Tab without its character", press(0x09, 0x0F, 0), {9}},
        {"Ctrl+C without its character", press(0x43, 0x2E, 0, left_ctrl), {3}},
        {"keypad 7 without its character", press(0x67, 0x47, 0), {'7'}},
        {"keypad minus without its character", press(0x6D, 0x4A, 0), {'-'}},
        {"Ctrl+Tab, which types nothing", press(0x09, 0x0F, 0, left_ctrl), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_codes(c.event), c.codes) << c.what;
}

} // namespace
