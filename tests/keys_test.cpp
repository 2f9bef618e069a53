/*
 * Checks decode(), which turns the bytes a terminal sends into key codes, mainly with tables of
 * inputs and the codes expected. The tables that go through expect_keys are decoded whole, cut in
 * two at every point, and byte by byte, and must give the same codes each time. In the cut runs
 * decode_in_pieces plays the caller: it keeps the bytes a call left unconsumed, adds the next
 * piece behind them and hands back the skipping state it was given. Other tests call decode()
 * directly, where the count of consumed bytes or the skipping state is itself the point. A closing
 * test joins fragments at random and checks properties of the result instead of listed codes.
 */
#include "console/terminal/keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace std::literals;
using console::keys::decode;
using console::keys::Options;
using console::keys::Skipping;

namespace {

using Keys = std::vector<int>;

// One input and the codes it must give. A key without a character of its own is two codes, a 0 and
// then a scan code, so {0, 72} is a single key, Up, while {'1', '3'} is two.
struct Case {
    const char* what;
    // Only a view, which holds because the tables are built from literals. A plain literal is
    // measured up to its first NUL, so an input with a NUL byte needs the sv suffix: "\0"sv is one
    // byte, "\0" would be an empty input.
    std::string_view bytes;
    Keys keys;
};

// Makes bytes readable in a failure message: ESC becomes \e, printable ASCII stands as it is, and
// the rest becomes \x with two hex digits, so the three bytes of Up read \e[A and a DEL reads
// \x7f.
std::string escaped(std::string_view bytes)
{
    std::string text;
    // Unsigned, so that bytes from 0x80 up count as 128 to 255. As a negative char, 0x80 would be
    // widened to int and %02x would print ffffff80, too long for the buffer below.
    for (unsigned char c : bytes) {
        if (c == 0x1b) {
            text += "\\e";
        } else if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        }
    }
    return text;
}

// Widens the codes to int, the element type of Keys, because vectors of different element types do
// not compare.
Keys as_keys(const std::vector<std::uint8_t>& codes)
{
    return Keys(codes.begin(), codes.end());
}

// Feeds the bytes in pieces that end at the cut points, carrying what each call leaves to the
// next as the terminal does, and says no more will come with the last piece.
Keys decode_in_pieces(std::string_view bytes, const std::vector<std::size_t>& cuts,
                      const Options& options)
{
    Keys keys;
    // Bytes handed to decode() but not consumed yet. A sequence cut by the end of a piece waits
    // here and is decoded again from its first byte once the next piece is behind it.
    std::string pending;
    // Must outlive each call: a sequence too long to hold back is consumed while it is still
    // coming in, and then this state alone tells the next call that its bytes begin in the middle
    // of one.
    Skipping skipping = Skipping::nothing;
    std::size_t from = 0;
    // Takes the bytes from `from` up to `to`, so cuts must not decrease: a smaller one would wrap
    // `to - from` round to a huge length and substr would take all the rest. A cut equal to `from`
    // is fine and decodes what is pending with nothing added.
    auto feed = [&](std::size_t to, bool more_may_follow) {
        pending.append(bytes.substr(from, to - from));
        from = to;
        auto decoded = decode(pending, more_may_follow, options, skipping);
        keys.insert(keys.end(), decoded.codes.begin(), decoded.codes.end());
        // Drops just the consumed front. Of "a\x1b" one byte is consumed, and the ESC stays to
        // meet the piece after it.
        pending.erase(0, decoded.consumed);
        skipping = decoded.skipping;
    };
    // More may follow every cut, even one at the very end of the bytes. The closing call below
    // then brings no new byte and only settles what is pending, as when the wait after a lone
    // Escape runs out.
    for (std::size_t cut : cuts)
        feed(cut, true);
    feed(bytes.size(), false);
    // Once told that no more comes, the decoder has to consume everything, since no later call
    // would pick up a remainder.
    EXPECT_EQ(pending, "") << "left over at the end";
    return keys;
}

// The cuts that make pieces of one byte. The last byte gets no cut, as the closing call of
// decode_in_pieces takes it: size 3 gives {1, 2}, and sizes 0 and 1 give none.
std::vector<std::size_t> every_byte(std::size_t size)
{
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < size; ++i)
        cuts.push_back(i);
    return cuts;
}

// Each case decoded at once, split in two at every point, and fed one byte at a time: the keys
// must not depend on how the bytes arrived.
void expect_keys(std::span<const Case> cases, const Options& options = {})
{
    for (const Case& c : cases) {
        // Also names the entry for failures raised inside decode_in_pieces, which doesn't know
        // which entry it is working on.
        SCOPED_TRACE(std::string(c.what) + ": " + escaped(c.bytes));
        auto whole = decode(c.bytes, false, options);
        EXPECT_EQ(as_keys(whole.codes), c.keys);
        // Holds for entries without any key too: a sequence that is dropped counts as consumed.
        EXPECT_EQ(whole.consumed, c.bytes.size());
        // Both ends are included: a cut at 0 starts with a call on no bytes, a cut at the size
        // ends with one that adds none. An entry of n bytes thus gets n + 3 runs, one whole, n + 1
        // cut in two and one byte by byte, so the three bytes of Up are run 6 times.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            EXPECT_EQ(decode_in_pieces(c.bytes, {cut}, options), c.keys) << "split at " << cut;
        }
        EXPECT_EQ(decode_in_pieces(c.bytes, every_byte(c.bytes.size()), options), c.keys)
            << "byte by byte";
    }
}

// Control characters keep their own codes, Enter 13 and Ctrl+J 10 apart, with two exceptions. The
// erase character, 127 by default, gives 8 like Ctrl+H, and a NUL gives the pair {0, 3}, because a
// 0 by itself would read as the first half of a key.
TEST(Keys, TypedCharacters)
{
    const Case cases[] = {
        {"letter", "a", {'a'}},
        {"capital", "Z", {'Z'}},
        {"digit", "7", {'7'}},
        {"space", " ", {' '}},
        {"tilde", "~", {'~'}},
        {"a number", "-12.5\r", {'-', '1', '2', '.', '5', 13}},
        {"Enter", "\r", {13}},
        {"Ctrl+J", "\n", {10}},
        {"Tab", "\t", {9}},
        {"Ctrl+A", "\x01", {1}},
        {"Ctrl+Z", "\x1a", {26}},
        {"Ctrl+backslash", "\x1c", {28}},
        {"erase character", "\x7f", {8}},
        {"Ctrl+H", "\b", {8}},
        {"Ctrl+Space is the PC's Ctrl+2", "\0"sv, {0, 3}},
    };
    expect_keys(cases);
}

// A key must give one code pair however the terminal spells it: Home comes as ESC [ H, ESC [ 1~,
// ESC [ 7~ or ESC O H and is {0, 71} each time. Neither side of the function keys runs evenly: F1
// to F10 are 59 to 68 but F11 and F12 are 133 and 134, and among the parameters F5 is 15 while F6
// is 17.
TEST(Keys, CursorAndFunctionKeys)
{
    const Case cases[] = {
        {"Up", "\x1b[A", {0, 72}},
        {"Down", "\x1b[B", {0, 80}},
        {"Right", "\x1b[C", {0, 77}},
        {"Left", "\x1b[D", {0, 75}},
        {"Home", "\x1b[H", {0, 71}},
        {"End", "\x1b[F", {0, 79}},
        {"Home, VT220", "\x1b[1~", {0, 71}},
        {"Insert", "\x1b[2~", {0, 82}},
        {"Delete", "\x1b[3~", {0, 83}},
        {"End, VT220", "\x1b[4~", {0, 79}},
        {"PgUp", "\x1b[5~", {0, 73}},
        {"PgDn", "\x1b[6~", {0, 81}},
        {"Home, rxvt", "\x1b[7~", {0, 71}},
        {"End, rxvt", "\x1b[8~", {0, 79}},
        {"F1, VT220", "\x1b[11~", {0, 59}},
        {"F2, VT220", "\x1b[12~", {0, 60}},
        {"F3, VT220", "\x1b[13~", {0, 61}},
        {"F4, VT220", "\x1b[14~", {0, 62}},
        {"F5", "\x1b[15~", {0, 63}},
        {"F6", "\x1b[17~", {0, 64}},
        {"F7", "\x1b[18~", {0, 65}},
        {"F8", "\x1b[19~", {0, 66}},
        {"F9", "\x1b[20~", {0, 67}},
        {"F10", "\x1b[21~", {0, 68}},
        {"F11", "\x1b[23~", {0, 133}},
        {"F12", "\x1b[24~", {0, 134}},
        {"Shift+Tab", "\x1b[Z", {0, 15}},
        {"Up, application mode", "\x1bOA", {0, 72}},
        {"Down, application mode", "\x1bOB", {0, 80}},
        {"Right, application mode", "\x1bOC", {0, 77}},
        {"Left, application mode", "\x1bOD", {0, 75}},
        {"Home, application mode", "\x1bOH", {0, 71}},
        {"End, application mode", "\x1bOF", {0, 79}},
        {"F1", "\x1bOP", {0, 59}},
        {"F2", "\x1bOQ", {0, 60}},
        {"F3", "\x1bOR", {0, 61}},
        {"F4", "\x1bOS", {0, 62}},
        {"F1, Linux console", "\x1b[[A", {0, 59}},
        {"F3, Linux console", "\x1b[[C", {0, 61}},
        {"F5, Linux console", "\x1b[[E", {0, 63}},
        {"keys in a row",
         "1\x1b[A\x1b[B"
         "2",
         {'1', 0, 72, 0, 80, '2'}},
    };
    expect_keys(cases);
}

// In application mode the keypad sends ESC O and a letter, and the result is the plain character
// on the key, not a pair with 0: the digits start at p, so q is '1' and y, nine letters on, is
// '9'. Keypad 5 as ESC O E is consumed and gives nothing.
TEST(Keys, KeypadInApplicationMode)
{
    const Case cases[] = {
        {"keypad 0", "\x1bOp", {'0'}},         {"keypad 1", "\x1bOq", {'1'}},
        {"keypad 9", "\x1bOy", {'9'}},         {"keypad point", "\x1bOn", {'.'}},
        {"keypad minus", "\x1bOm", {'-'}},     {"keypad plus", "\x1bOk", {'+'}},
        {"keypad times", "\x1bOj", {'*'}},     {"keypad divide", "\x1bOo", {'/'}},
        {"keypad Enter", "\x1bOM", {13}},      {"keypad equals", "\x1bOX", {'='}},
        {"keypad 5 has no key", "\x1bOE", {}},
    };
    expect_keys(cases);
}

// A modifier parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, and 8, which counts as Alt
// here. So 5 is Ctrl, and ESC [ 1;5D gives 115. In a combination Alt goes before Ctrl and Ctrl
// before Shift: 7 is 1 + 2 + 4, and F1 with it gives 104, the code of Alt+F1. Where the PC has no
// code for the combination the key counts without its modifier, so Ctrl+Up stays 72.
TEST(Keys, ModifiedKeys)
{
    // rxvt puts the modifier in the final byte, $ for Shift, ^ for Ctrl and @ for both, or sends
    // Shift with a function key under another number, 25 for F3. The entry with R at the end is
    // ambiguous by its bytes alone: 1;5R is read as Ctrl+F3, while 12;5R and 1;40R, in
    // SequencesThatAreNoKey, fit no key and are dropped as reports.
    const Case cases[] = {
        {"Ctrl+Left", "\x1b[1;5D", {0, 115}},
        {"Ctrl+Right", "\x1b[1;5C", {0, 116}},
        {"Ctrl+Home", "\x1b[1;5H", {0, 119}},
        {"Ctrl+End", "\x1b[1;5F", {0, 117}},
        {"Ctrl+PgUp", "\x1b[5;5~", {0, 132}},
        {"Ctrl+PgDn", "\x1b[6;5~", {0, 118}},
        {"Shift+F1", "\x1b[1;2P", {0, 84}},
        {"Shift+F2", "\x1b[1;2Q", {0, 85}},
        {"Shift+F3", "\x1b[1;2R", {0, 86}},
        {"Shift+F4", "\x1b[1;2S", {0, 87}},
        {"Shift+F5", "\x1b[15;2~", {0, 88}},
        {"Ctrl+F5", "\x1b[15;5~", {0, 98}},
        {"Ctrl+F10", "\x1b[21;5~", {0, 103}},
        {"Alt+F1", "\x1b[1;3P", {0, 104}},
        {"Alt+F10", "\x1b[21;3~", {0, 113}},
        {"Shift+F11", "\x1b[23;2~", {0, 135}},
        {"Ctrl+F12", "\x1b[24;5~", {0, 138}},
        {"Alt+F12", "\x1b[24;3~", {0, 140}},
        {"Ctrl+Up has no PC code", "\x1b[1;5A", {0, 72}},
        {"Shift+Down has no PC code", "\x1b[1;2B", {0, 80}},
        {"Alt+Left has no PC code", "\x1b[1;3D", {0, 75}},
        {"Ctrl+Delete has no PC code", "\x1b[3;5~", {0, 83}},
        {"Ctrl+Shift+Left is Ctrl+Left", "\x1b[1;6D", {0, 115}},
        {"Ctrl+Alt+F1 is Alt+F1", "\x1b[1;7P", {0, 104}},
        {"Meta counts as Alt", "\x1b[1;9P", {0, 104}},
        {"modifier 1 is none", "\x1b[1;1A", {0, 72}},
        {"Shift+Insert, rxvt", "\x1b[2$", {0, 82}},
        {"Shift+Home, rxvt", "\x1b[7$", {0, 71}},
        {"Ctrl+PgUp, rxvt", "\x1b[5^", {0, 132}},
        {"Ctrl+PgDn, rxvt", "\x1b[6^", {0, 118}},
        {"Ctrl+Home, rxvt", "\x1b[7^", {0, 119}},
        {"Ctrl+End, rxvt", "\x1b[8^", {0, 117}},
        {"Ctrl+F1, rxvt", "\x1b[11^", {0, 94}},
        {"Ctrl+Shift+F1, rxvt", "\x1b[11@", {0, 94}},
        {"Shift+F3, rxvt", "\x1b[25~", {0, 86}},
        {"Shift+F4, rxvt", "\x1b[26~", {0, 87}},
        {"Shift+F5, rxvt", "\x1b[28~", {0, 88}},
        {"Shift+F10, rxvt", "\x1b[34~", {0, 93}},
        {"Shift+F11, rxvt", "\x1b[23$", {0, 135}},
        {"Ctrl+F12, rxvt", "\x1b[24^", {0, 138}},
        {"Shift+Up, rxvt", "\x1b[a", {0, 72}},
        {"Shift+Left, rxvt", "\x1b[d", {0, 75}},
        {"Ctrl+Up, rxvt", "\x1bOa", {0, 72}},
        {"Ctrl+Down, rxvt", "\x1bOb", {0, 80}},
        {"Ctrl+Right, rxvt", "\x1bOc", {0, 116}},
        {"Ctrl+Left, rxvt", "\x1bOd", {0, 115}},
        {"Shift+F1, SS3 with a modifier", "\x1bO2P", {0, 84}},
        {"Shift+F1, SS3 with 1 and a modifier", "\x1bO1;2P", {0, 84}},
        {"Alt+F4, SS3 with a modifier", "\x1bO3S", {0, 107}},
        {"Ctrl+Left, SS3 with a modifier", "\x1bO5D", {0, 115}},
        {"Ctrl+Right, SS3 with a modifier", "\x1bO5C", {0, 116}},
        {"keypad star, SS3 with a modifier", "\x1bO2j", {'*'}},
        {"SS3 with a modifier out of range is no key", "\x1bO17P", {}},
        {"SS3 with three numbers is no key", "\x1bO1;5;2D", {}},
        {"a cursor position report on row 1 has the form of Ctrl+F3", "\x1b[1;5R", {0, 96}},
    };
    expect_keys(cases);
}

// ESC before a key is Alt. If the PC has a scan code for the combination, the result is that pair,
// the same for either case of a letter; if not, Escape and the key come out one after the other,
// so nothing typed is lost. Scan codes follow the rows of the keyboard, not the alphabet: Q is 16,
// A is 30, Z is 44. ESC O and ESC [ begin sequences as well and count as typed when none comes of
// them: ESC O 1 ends as {0, 24, '1'}.
TEST(Keys, AltKeys)
{
    // Some literals are split because a hex escape swallows every hex digit after it: in "\x1ba"
    // the a would belong to the escape, and the same goes for the digits after ESC.
    const Case cases[] = {
        {"Alt+N", "\x1bn", {0, 49}},
        {"Alt+Shift+N", "\x1bN", {0, 49}},
        {"Alt+Q", "\x1bq", {0, 16}},
        {"Alt+O", "\x1bo", {0, 24}},
        {"Alt+P", "\x1bp", {0, 25}},
        {"Alt+A",
         "\x1b"
         "a",
         {0, 30}},
        {"Alt+L", "\x1bl", {0, 38}},
        {"Alt+Z", "\x1bz", {0, 44}},
        {"Alt+M", "\x1bm", {0, 50}},
        {"Alt+1",
         "\x1b"
         "1",
         {0, 120}},
        {"Alt+9",
         "\x1b"
         "9",
         {0, 128}},
        {"Alt+0",
         "\x1b"
         "0",
         {0, 129}},
        {"Alt+minus", "\x1b-", {0, 130}},
        {"Alt+equals", "\x1b=", {0, 131}},
        {"Alt+point has no PC code: Escape, then the key", "\x1b.", {27, '.'}},
        {"Alt+space", "\x1b ", {27, ' '}},
        {"Alt+Enter", "\x1b\r", {27, 13}},
        {"Alt+erase", "\x1b\x7f", {27, 8}},
        {"Alt+e acute", "\x1b\xc3\xa9", {27, 130}},
        {"Alt+Shift+O then a digit", "\x1bO1", {0, 24, '1'}},
        {"Alt+[ then a control key", "\x1b[\x01", {27, '[', 1}},
        {"Escape twice", "\x1b\x1b", {27, 27}},
        {"Escape, then Up", "\x1b\x1b[A", {27, 0, 72}},
    };
    expect_keys(cases);
}

// What is left when no more bytes will come.
TEST(Keys, EndOfInput)
{
    // An introducer with nothing behind it may have been typed, so it gives keys: ESC [ is 27 and
    // '['. A CSI that already has parameters, or the second [ of a Linux function key, is taken
    // for a broken sequence and gives nothing. A UTF-8 character cut short gives a '?' for each
    // byte that came, two here.
    const Case cases[] = {
        {"Escape", "\x1b", {27}},
        {"a key, then Escape", "a\x1b", {'a', 27}},
        {"Alt+[", "\x1b[", {27, '['}},
        {"Alt+Shift+O", "\x1bO", {0, 24}},
        {"a CSI cut short is dropped", "\x1b[1;5", {}},
        {"a Linux F-key cut short is dropped", "\x1b[[", {}},
        {"a mouse report cut short is dropped", "\x1b[M !", {}},
        {"a UTF-8 character cut short", "\xe2\x98", {'?', '?'}},
    };
    expect_keys(cases);
}

// Sequences that name no key must vanish whole. If only the introducer were dropped, the rest
// would pass for typing: the report 12;40R would put a 12 into a number being entered.
TEST(Keys, SequencesThatAreNoKey)
{
    // The oldest mouse report is ESC [ M and three bytes that may have any value, so they are
    // counted and not interpreted: in "mouse bytes are not keys" the three are ESC, [ and A, and
    // only the z is a key. A CSI broken by a control byte or by ESC is dropped, and the byte that
    // broke it is decoded afresh, so 1;5 and then \x01 leaves {1}.
    const Case cases[] = {
        {"focus in", "\x1b[I", {}},
        {"focus out", "\x1b[O", {}},
        {"cursor position report", "\x1b[12;40R", {}},
        {"cursor position report on row 1, a column beyond the modifiers", "\x1b[1;40R", {}},
        {"cursor position report with a column like a modifier", "\x1b[12;5R", {}},
        {"mouse press, SGR", "\x1b[<0;10;5M", {}},
        {"mouse release, SGR", "\x1b[<0;10;5m", {}},
        {"mouse, oldest form", "\x1b[M !!", {}},
        {"device attributes", "\x1b[?1;2c", {}},
        {"paste start", "\x1b[200~", {}},
        {"unknown number", "\x1b[99~", {}},
        {"keypad 5", "\x1b[E", {}},
        {"with an intermediate", "\x1b[1 q", {}},
        {"three numbers", "\x1b[1;5;2D", {}},
        {"the key after it is kept", "\x1b[Ix", {'x'}},
        {"mouse bytes are not keys",
         "\x1b[M\x1b[A"
         "z",
         {'z'}},
        {"a control byte breaks a CSI", "\x1b[1;5\x01", {1}},
        {"Escape breaks a CSI", "\x1b[1;5\x1b[B", {0, 80}},
    };
    expect_keys(cases);
}

// Characters come out as their codes in code page 437, é as 130. A valid character without a code
// gives one '?' however many bytes it has, but invalid bytes give one each: the surrogate ED A0 80
// gives three. What cuts a character short is not lost with it, so E2 98 and then A gives two '?'
// and 'A'.
TEST(Keys, Utf8)
{
    // The characters written out here stand for their UTF-8 bytes, so this source must stay stored
    // as UTF-8.
    const Case cases[] = {
        {"e acute", "é", {130}},
        {"u umlaut", "ü", {129}},
        {"C cedilla", "Ç", {128}},
        {"pound", "£", {156}},
        {"one half", "½", {171}},
        {"full block", "█", {219}},
        {"smiley, a picture of code 1", "☺", {1}},
        {"no-break space", "\xc2\xa0", {255}},
        {"then ASCII", "é1", {130, '1'}},
        {"euro has no code", "€", {'?'}},
        {"four bytes, no code", "😀", {'?'}},
        {"stray FF", "\xff", {'?'}},
        {"stray continuation", "\xbf", {'?'}},
        {"overlong slash", "\xc0\xaf", {'?', '?'}},
        {"overlong two-byte", "\xc1\xbf", {'?', '?'}},
        {"overlong three-byte", "\xe0\x80\xaf", {'?', '?', '?'}},
        {"surrogate", "\xed\xa0\x80", {'?', '?', '?'}},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", {'?', '?', '?', '?'}},
        {"lead beyond F4", "\xf5\x80", {'?', '?'}},
        {"cut short by ASCII",
         "\xe2\x98"
         "A",
         {'?', '?', 'A'}},
        {"cut short by a key", "\xe2\x98\x1b[A", {'?', '?', 0, 72}},
    };
    expect_keys(cases);
}

// Without UTF-8 each byte from 0xA0 up is a character by itself, so E9 is é, 130 again, and C3 A9,
// which is é in UTF-8, becomes two characters without a code. 0x80 gives nothing rather than '?',
// because it is a control and not a character.
TEST(Keys, Latin1WithoutUtf8)
{
    const Case cases[] = {
        {"e acute", "\xe9", {130}},
        {"pound", "\xa3", {156}},
        {"micro", "\xb5", {230}},
        {"no-break space", "\xa0", {255}},
        {"C cedilla", "\xc7", {128}},
        {"an 8-bit control is no character", "\x80", {}},
        {"copyright has no code", "\xa9", {'?'}},
        {"UTF-8 bytes are two characters", "\xc3\xa9", {'?', '?'}},
        {"Alt+e acute", "\x1b\xe9", {27, 130}},
        {"ASCII", "a", {'a'}},
        {"keys still decode", "\x1b[A", {0, 72}},
    };
    expect_keys(cases, {.erase = 127, .utf8 = false});
}

// Whichever byte is set as the erase character gives 8, even one with a meaning of its own, such
// as 21, which is Ctrl+U. When another byte is set, DEL comes through as 127. An erase of 0
// matches no byte: a NUL still gives {0, 3}.
TEST(Keys, EraseCharacter)
{
    struct EraseCase {
        std::uint8_t erase;
        std::string_view bytes;
        Keys keys;
    };
    const EraseCase cases[] = {
        {127, "\x7f", {8}}, {127, "\b", {8}},    {8, "\x7f", {127}}, {8, "\b", {8}},
        {0, "\x7f", {127}}, {0, "\0"sv, {0, 3}}, {21, "\x15", {8}},  {21, "\x1b\x15", {27, 8}},
    };
    for (const EraseCase& c : cases) {
        SCOPED_TRACE("erase " + std::to_string(c.erase) + ": " + escaped(c.bytes));
        EXPECT_EQ(as_keys(decode(c.bytes, false, {.erase = c.erase}).codes), c.keys);
    }
}

// While more may follow, an unfinished sequence is neither decoded nor consumed. The keys before
// it are given at once, and the count stops right at its first byte, so that the caller can keep
// it from there.
TEST(Keys, WaitsForTheRestOfASequence)
{
    struct Waiting {
        const char* what;
        std::string_view bytes;
        Keys keys;
        // How many bytes at the front are done with: of "\x1b[A\x1b" it is 3, Up, and the last ESC
        // stays.
        std::size_t consumed;
    };
    const Waiting cases[] = {
        {"Escape", "\x1b", {}, 0},
        {"a key, then Escape", "a\x1b", {'a'}, 1},
        {"a key, then Escape", "\x1b[A\x1b", {0, 72}, 3},
        {"CSI", "\x1b[", {}, 0},
        {"CSI mid-parameter", "\x1b[1;", {}, 0},
        {"CSI before its final", "\x1b[15;5", {}, 0},
        {"SS3", "\x1bO", {}, 0},
        {"Linux F-key", "\x1b[[", {}, 0},
        {"mouse report", "\x1b[M !", {}, 0},
        {"UTF-8 character", "\xe2\x98", {}, 0},
        {"UTF-8 character after a key", "x\xf0\x9f\x98", {'x'}, 1},
    };
    for (const Waiting& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + escaped(c.bytes));
        auto decoded = decode(c.bytes, true);
        EXPECT_EQ(as_keys(decoded.codes), c.keys);
        EXPECT_EQ(decoded.consumed, c.consumed);
    }
}

// The terminal's way of telling Escape from a sequence: wait a little, then say no more comes.
TEST(Keys, EscapeThenTheRestInTheNextRead)
{
    // The ESC is not consumed, so the caller has to pass it again together with what came after.
    // The second call therefore consumes 3 bytes, not 2.
    auto first = decode("\x1b", true);
    EXPECT_EQ(first.consumed, 0u);
    auto second = decode("\x1b[A", true);
    EXPECT_EQ(as_keys(second.codes), (Keys{0, 72}));
    EXPECT_EQ(second.consumed, 3u);

    // The same single byte is the Escape key as soon as the caller says that nothing more comes.
    EXPECT_EQ(as_keys(decode("\x1b", false).codes), Keys{27});
}

// Keys a terminal reports by their character and modifiers: kitty's keyboard protocol and
// xterm's modifyOtherKeys, which an earlier program may have left on.
TEST(Keys, KeysReportedByCharacter)
{
    // The code point comes first, in decimal, then the modifiers: 97;5u is a with Ctrl, 1 + 4, and
    // gives 1. xterm's form starts with 27, has the modifiers before the character and ends in ~.
    // After a colon stands the shifted key, so 49:33 with Shift is '!', or the kind of event: 3 is
    // a release and gives nothing, or each press would count twice. 193 is 1 + 64 + 128, the two
    // locks, which change nothing. 1114112 is 0x110000, one past the last code point.
    const Case cases[] = {
        {"digit", "\x1b[49u", {'1'}},
        {"letter", "\x1b[97u", {'a'}},
        {"Enter", "\x1b[13u", {13}},
        {"Escape", "\x1b[27u", {27}},
        {"Tab", "\x1b[9u", {9}},
        {"Shift+Tab", "\x1b[9;2u", {0, 15}},
        {"Backspace", "\x1b[127u", {8}},
        {"Ctrl+A", "\x1b[97;5u", {1}},
        {"Ctrl+Shift+A", "\x1b[97;6u", {1}},
        {"Ctrl+[", "\x1b[91;5u", {27}},
        {"Ctrl+Space", "\x1b[32;5u", {0, 3}},
        {"Ctrl+Enter", "\x1b[13;5u", {10}},
        {"Alt+N", "\x1b[110;3u", {0, 49}},
        {"Alt+1", "\x1b[49;3u", {0, 120}},
        {"Alt+point: Escape, then the key", "\x1b[46;3u", {27, '.'}},
        {"Ctrl+Alt+N is Alt+N", "\x1b[110;7u", {0, 49}},
        {"super counts as Alt", "\x1b[110;9u", {0, 49}},
        {"Shift+A", "\x1b[97;2u", {'A'}},
        {"Shift+1 with its shifted key", "\x1b[49:33;2u", {'!'}},
        {"with caps lock and num lock", "\x1b[97;193u", {'a'}},
        {"e acute", "\x1b[233u", {130}},
        {"a character without a code", "\x1b[8364u", {'?'}},
        {"with the text field", "\x1b[97;1;97u", {'a'}},
        {"key repeat", "\x1b[97;1:2u", {'a'}},
        {"key release is no key", "\x1b[97;1:3u", {}},
        {"keypad 0", "\x1b[57399u", {'0'}},
        {"keypad Enter", "\x1b[57414u", {13}},
        {"keypad separator", "\x1b[57416u", {','}},
        {"an 8-bit control's code point is no key", "\x1b[155u", {}},
        {"left Shift by itself is no key", "\x1b[57441;2u", {}},
        {"a code beyond Unicode is no key", "\x1b[1114112u", {}},
        {"modifyOtherKeys: Ctrl+A", "\x1b[27;5;97~", {1}},
        {"modifyOtherKeys: Shift+Enter", "\x1b[27;2;13~", {13}},
        {"modifyOtherKeys: Alt+N", "\x1b[27;3;110~", {0, 49}},
        {"modifyOtherKeys: a digit", "\x1b[27;1;50~", {'2'}},
        {"modifyOtherKeys: Ctrl+Tab", "\x1b[27;5;9~", {9}},
        {"modifyOtherKeys without its code is no key", "\x1b[27;5~", {}},
        {"then the next key", "\x1b[49u\x1b[A", {'1', 0, 72}},
    };
    expect_keys(cases);
}

// The 8-bit controls: CSI, SS3 and the strings' introducers start what their 7-bit forms
// start, ST ends a string, and none is ever a key; in UTF-8 input as U+0080-U+009F, or as the
// byte where it starts no character.
TEST(Keys, EightBitControls)
{
    // An 8-bit control stands for ESC and the byte 0x40 lower: 9B for ESC [, 8F for ESC O. Cut
    // short it leaves no key, where ESC [ would leave 27 and '['. In UTF-8 such a byte can also be
    // part of a character, and then it is no control: inside a string E2 9C 9C is one character
    // and doesn't end it, and the 9B after a lone E2 gives '?' and starts no CSI.
    const Case utf8_cases[] = {
        {"CSI: F2, not 12",
         "\x9b"
         "12~",
         {0, 60}},
        {"CSI as UTF-8: F2",
         "\xc2\x9b"
         "12~",
         {0, 60}},
        {"CSI with a modifier: Ctrl+Left",
         "\x9b"
         "1;5D",
         {0, 115}},
        {"CSI as UTF-8: focus in is no key", "\xc2\x9bI", {}},
        {"SS3: F1", "\x8fP", {0, 59}},
        {"SS3 as UTF-8: keypad 1", "\xc2\x8fq", {'1'}},
        {"SS3 that is no key", "\x8fz", {}},
        {"SS3 broken: dropped with its parameters, the rest anew",
         "\x8f"
         "1;\r",
         {13}},
        {"DCS to ST: not 65",
         "\x90"
         "65\x9c",
         {}},
        {"DCS to ST, as UTF-8",
         "\xc2\x90"
         "65\xc2\x9c",
         {}},
        {"OSC to BEL, then a key",
         "\x9d"
         "11;rgb:0/0/0\a5",
         {'5'}},
        {"OSC to ESC \\, then a key",
         "\xc2\x9d"
         "0;title\x1b\\5",
         {'5'}},
        {"an OSC of 7 bits to the 8-bit ST",
         "\x1b]0;t\x9c"
         "5",
         {'5'}},
        {"APC", "\x9fGi=1;OK\x9c", {}},
        {"PM", "\x9eprivate\xc2\x9c", {}},
        {"SOS", "\x98string\x9c", {}},
        {"a character holding the byte of ST does not end a string",
         "\x1b]2;\xe2\x9c\x9c"
         "7\a5",
         {'5'}},
        {"ST by itself is no key", "\x9c", {}},
        {"the other controls are no key", "\x80\x84\x85\x8e\x9a", {}},
        {"the other controls as UTF-8", "\xc2\x85\xc2\x80", {}},
        {"CSI cut short is dropped", "\x9b", {}},
        {"CSI cut short after parameters is dropped",
         "\x9b"
         "12",
         {}},
        {"an 8-bit CSI breaks a 7-bit one and starts anew",
         "\x1b[1\x9b"
         "A",
         {0, 72}},
        {"Escape, then an 8-bit CSI",
         "\x1b\x9b"
         "A",
         {27, 0, 72}},
        {"the bytes of a broken character are not controls",
         "\xe2\x9b"
         "A",
         {'?', '?', 'A'}},
        {"nor after a broken three-byte lead",
         "\xe2\x90"
         "5",
         {'?', '?', '5'}},
    };
    expect_keys(utf8_cases);
    // Without UTF-8 no character spans several bytes, so 9C ends a string even after E9, which in
    // UTF-8 would be the lead byte of three.
    const Case latin1_cases[] = {
        {"CSI: F2",
         "\x9b"
         "12~",
         {0, 60}},
        {"SS3: F1", "\x8fP", {0, 59}},
        {"DCS to ST",
         "\x90"
         "65\x9c",
         {}},
        {"ST after a character ends the string",
         "\x1b]0;\xe9t\x9c"
         "5",
         {'5'}},
        {"the other controls are no key", "\x85\x9a", {}},
        {"characters from 0xA0 on", "\xa3", {156}},
    };
    expect_keys(latin1_cases, {.erase = 127, .utf8 = false});
}

// Replies and strings the terminal sends, up to BEL or ST, never typed.
TEST(Keys, StringsAreDroppedWhole)
{
    const Case cases[] = {
        {"colour reply, OSC ended by BEL", "\x1b]11;rgb:1234/5678/9abc\a", {}},
        {"colour reply, OSC ended by ST", "\x1b]11;rgb:1234/5678/9abc\x1b\\", {}},
        {"DCS reply", "\x1bP1$r0;1m\x1b\\", {}},
        {"APC", "\x1b_Gi=1;OK\x1b\\", {}},
        {"PM", "\x1b^private\x1b\\", {}},
        {"SOS", "\x1bXstring\x1b\\", {}},
        {"the key after it is kept",
         "\x1b]11;rgb:0/0/0\a"
         "5",
         {'5'}},
        {"keys before and after", "1\x1bP1$r0m\x1b\\2", {'1', '2'}},
        {"control bytes inside",
         "\x1b]0;a\r\n\x7f\x01"
         "b\a",
         {}},
        {"UTF-8 inside", "\x1b]2;\xc3\xa9\xe2\x98\xba\a", {}},
        {"an ESC that is no ST ends it", "\x1b]11;rgb\x1b[A", {0, 72}},
        {"cut short at the end", "\x1b]11;rgb:12", {}},
        {"cut short after its ESC", "\x1bPdata\x1b", {}},
        {"Alt+Shift+P by itself", "\x1bP", {0, 25}},
        {"Alt+Shift+X by itself", "\x1bX", {0, 45}},
        {"Escape and ] by itself", "\x1b]", {27, ']'}},
        {"Escape and _ by itself", "\x1b_", {27, '_'}},
        {"Escape and ^ by itself", "\x1b^", {27, '^'}},
    };
    expect_keys(cases);
}

// Feeds bytes in reads of a given size, carrying what is held back and the skipping state,
// and checks that the caller never holds more than the start of one short sequence.
Keys decode_in_reads(std::string_view bytes, std::size_t read_size)
{
    Keys keys;
    std::string pending;
    Skipping skipping = Skipping::nothing;
    for (std::size_t from = 0; from < bytes.size(); from += read_size) {
        pending.append(bytes.substr(from, read_size));
        // Every read, the last one included, is decoded as if more may follow; the end of the
        // input is told by the separate call after the loop.
        auto decoded = decode(pending, true, {}, skipping);
        keys.insert(keys.end(), decoded.codes.begin(), decoded.codes.end());
        pending.erase(0, decoded.consumed);
        skipping = decoded.skipping;
        // Without this bound a string of a megabyte would pile up in `pending` and be decoded
        // again from its start at every read. Past the limit its bytes must be consumed as they
        // come, with `skipping` alone remembering it.
        EXPECT_LT(pending.size(), 256u) << "held back at " << from;
    }
    auto last = decode(pending, false, {}, skipping);
    keys.insert(keys.end(), last.codes.begin(), last.codes.end());
    EXPECT_EQ(last.consumed, pending.size());
    // With no more bytes to come no skip may stay open, or it would swallow the keys of a later
    // call.
    EXPECT_EQ(last.skipping, Skipping::nothing);
    return keys;
}

TEST(Keys, LongSequencesAreDroppedWholeAcrossReads)
{
    // At 103 bytes this one is short enough to be read whole. What it tests is a number far too
    // big for any integer type, which must still come out as no key.
    const std::string hundred_digits = "\x1b[" + std::string(100, '1') + "~";
    const std::string long_csi = "\x1b[" + std::string(200'000, ';') + "1~";
    const std::string long_osc = "\x1b]52;c;" + std::string(1'000'000, 'A') + "\a";
    const std::string long_dcs = "\x1bP" + std::string(100'000, '1') + "\x1b\\";
    // Ends in D, the final byte of Left. If the skip were forgotten between two reads, the digits
    // left over and the D would come out as keys.
    const std::string long_ss3 = "\x1bO" + std::string(1000, '5') + "D";
    // Owns its bytes, unlike Case, because these inputs are put together at run time.
    struct Long {
        const char* what;
        std::string bytes;
    };
    const Long cases[] = {
        {"CSI with 100 digits", hundred_digits}, {"CSI with 200 000 parameters", long_csi},
        {"OSC of a megabyte", long_osc},         {"DCS of 100 000 bytes", long_dcs},
        {"SS3 with 1000 digits", long_ss3},
    };
    for (const Long& c : cases) {
        SCOPED_TRACE(c.what);
        // A key on each side tests both borders: the 1 must not be dropped with the sequence, nor
        // the 2 after its final byte.
        const std::string bytes = "1" + c.bytes + "2";
        EXPECT_EQ(as_keys(decode(bytes, false).codes), (Keys{'1', '2'})) << "at once";
        for (std::size_t read_size : {1ul, 7ul, 4096ul}) {
            // One call for each byte would mean up to a million calls, so single bytes are left to
            // the two short inputs, 105 and 1005 bytes with their keys.
            if (read_size == 1 && bytes.size() > 10'000) continue;
            EXPECT_EQ(decode_in_reads(bytes, read_size), (Keys{'1', '2'}))
                << "in reads of " << read_size;
        }
    }
}

// A skip that is not finished when no more bytes come is ended: what comes later is keys.
TEST(Keys, SkippingEndsWhenNoMoreBytesCome)
{
    // An empty call is enough to end a skip. The digits of "123" hold neither the final byte of a
    // CSI nor the end of a string, so nothing in them could end it; it ends because no more bytes
    // follow, and all three are consumed.
    for (Skipping skipping : {Skipping::control_sequence, Skipping::string}) {
        auto ended = decode("", false, {}, skipping);
        EXPECT_EQ(ended.skipping, Skipping::nothing);
        auto decoded = decode("123", false, {}, skipping);
        EXPECT_EQ(decoded.skipping, Skipping::nothing);
        EXPECT_EQ(decoded.consumed, 3u);
    }
    EXPECT_EQ(as_keys(decode("x", false, {}, Skipping::nothing).codes), Keys{'x'});
}

TEST(Keys, AnEndlessSequenceIsNotHeldForever)
{
    // 2 + 253 = 255 bytes, and no final byte yet: the longest start that is still held back, with
    // nothing consumed.
    const std::string just_short = "\x1b[" + std::string(253, '1');
    EXPECT_EQ(decode(just_short, true).consumed, 0u);

    // At 256 bytes without a final byte the sequence can no longer end within the limit. All of it
    // is consumed without a key, and the skipping state says that the bytes to come still belong
    // to it.
    const std::string too_long = just_short + "1";
    auto decoded = decode(too_long, true);
    EXPECT_EQ(decoded.consumed, too_long.size());
    EXPECT_EQ(as_keys(decoded.codes), Keys{});
    EXPECT_EQ(decoded.skipping, Skipping::control_sequence);

    // Its tail is dropped, up to its final byte; the key after it is kept.
    auto tail = decode("111~x", true, {}, decoded.skipping);
    EXPECT_EQ(as_keys(tail.codes), Keys{'x'});
    EXPECT_EQ(tail.skipping, Skipping::nothing);
}

// A CSI of up to 256 bytes is read whole, as what it is (zeros before a number change nothing);
// one of more is no key, dropped up to its final byte.
TEST(Keys, ACsiOfUpTo256BytesIsReadAndALongerOneDropped)
{
    // Builds a Ctrl+Left of exactly `length` bytes: ESC [ and 1;5D take 6, and zeros before the 1
    // fill the rest, 250 of them for 256. A length below 6 would wrap the subtraction round.
    const auto ctrl_left = [](std::size_t length) {
        return "\x1b[" + std::string(length - 6, '0') + "1;5D";
    };
    ASSERT_EQ(ctrl_left(256).size(), 256u);
    // The limit has to be the same whether or not more may follow; otherwise one sequence would be
    // a key in one split of the bytes and nothing in another.
    for (bool more_may_follow : {true, false}) {
        SCOPED_TRACE(more_may_follow ? "more may follow" : "no more follows");
        const auto decoded = decode(ctrl_left(256) + "x", more_may_follow);
        EXPECT_EQ(as_keys(decoded.codes), (Keys{0, 115, 'x'}));
        EXPECT_EQ(as_keys(decode(ctrl_left(257) + "x", more_may_follow).codes), Keys{'x'});
    }
    // 36 reads of 7 bring 252 bytes, too few to give up on, and the 37th brings the rest. Both
    // sequences are thus complete when their length is judged, and the one of 257 must be dropped
    // there as well.
    EXPECT_EQ(decode_in_reads(ctrl_left(256) + "x", 7), (Keys{0, 115, 'x'}));
    EXPECT_EQ(decode_in_reads(ctrl_left(257) + "x", 7), Keys{'x'});
}

// Streams of fragments chosen to meet each other badly: whatever the mix, the keys do not
// depend on how the bytes were split, every 0 is followed by a scan code, and a call that may
// get more bytes holds back no more than one sequence.
TEST(Keys, RandomStreamsSplitAnywhere)
{
    // Introducers, parameters, final bytes, parts of UTF-8 characters and whole sequences, so that
    // chance can build a sequence from parts or break one in the middle: "\x1b", "[", "27" and "u"
    // in a row make a reported Escape.
    const std::string_view fragments[] = {"\x1b",
                                          "[",
                                          "O",
                                          "[[",
                                          "1",
                                          ";",
                                          "5",
                                          "~",
                                          "$",
                                          "^",
                                          "@",
                                          "A",
                                          "D",
                                          "P",
                                          "M",
                                          "a",
                                          "n",
                                          "<",
                                          "?",
                                          " ",
                                          "\r",
                                          "\x7f",
                                          "\0"sv,
                                          "\xc3",
                                          "\xa9",
                                          "\xe2",
                                          "\x98",
                                          "\xba",
                                          "\xf0",
                                          "\xff",
                                          "é",
                                          "☺",
                                          "\x1b[1;5D",
                                          "\x1b[15;2~",
                                          "\x1bOp",
                                          "\x1b[<0;1;1M",
                                          "\x1b[M",
                                          "\x1b]",
                                          "\x1bP",
                                          "\x1b_",
                                          "\a",
                                          "\x1b\\",
                                          "u",
                                          "27",
                                          "\x1bO5D",
                                          "\x1b[97;5u",
                                          "\x1b[27;5;97~",
                                          "\x1b]11;rgb:0/0/0\a"};
    // A fixed seed, so that a stream that fails comes up again in the next run.
    std::mt19937 random(437);
    // The upper bound is included in the range, hence the - 1.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(fragments) - 1);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        const int count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i)
            bytes += fragments[pick(random)];
        SCOPED_TRACE(escaped(bytes));

        auto whole = decode(bytes, false);
        ASSERT_EQ(whole.consumed, bytes.size());
        const Keys keys = as_keys(whole.codes);
        // Walks key by key, not code by code: after a 0 the ++i below steps onto the scan code and
        // the loop then passes it. {0, 72, '1'} is checked at index 0, with 72 as its partner, and
        // goes on at index 2.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != 0) continue;
            // Must come before the next check: it leaves the test when the 0 is the last code,
            // where keys[++i] would read past the end.
            ASSERT_LT(i + 1, keys.size()) << "a 0 ends the keys";
            ASSERT_NE(keys[++i], 0) << "a 0 is followed by 0";
        }

        // Each place between two bytes becomes a cut with a chance of one in three. They come out
        // in rising order, as decode_in_pieces needs them.
        std::vector<std::size_t> cuts;
        for (std::size_t at = 1; at < bytes.size(); ++at) {
            if (random() % 3 == 0) cuts.push_back(at);
        }
        ASSERT_EQ(decode_in_pieces(bytes, cuts, {}), keys);
        EXPECT_LT(bytes.size() - decode(bytes, true).consumed, 256u);
    }
}

} // namespace
