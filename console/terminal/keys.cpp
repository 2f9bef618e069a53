// What the decoder recognises (ESC is 0x1B, CSI is ESC [, SS3 is ESC O, ST is ESC \):
//   printable ASCII, Tab, Enter, Ctrl+letters      the byte itself, as the PC types it
//   the erase character (termios VERASE)           Backspace, 8
//   NUL                                            Ctrl+Space, the PC's Ctrl+2 (0, 3)
//   UTF-8 (or Latin-1) characters                  the code page 437 code of the glyph, else '?'
//   ESC alone (nothing after it in time)           Escape, 27
//   ESC letter / digit / - / =                     Alt+key (0, the PC's Alt code)
//   ESC other                                      Escape, then the key by itself
//   CSI A B C D H F, CSI 1 ; m A...                cursor keys, Home, End; m = 1 + modifiers
//   CSI P Q R S, CSI 1 ; m P...                    F1-F4 (xterm)
//   CSI Z                                          Shift+Tab
//   CSI n ~, CSI n ; m ~                           Home Ins Del End PgUp PgDn F1-F12 (VT220)
//   CSI n $ / ^ / @, CSI a b c d                   rxvt's shifted and ctrl keys
//   CSI [ A-E                                      the Linux console's F1-F5
//   SS3 A-D H F P-S, SS3 m final, SS3 1 ; m final  application cursor keys and F1-F4, modified
//   SS3 a b c d                                    rxvt's ctrl arrows
//   SS3 j-y, X, M                                  the keypad in application mode: its characters
//   CSI code ; m u                                 a key in kitty's keyboard protocol (fixterms)
//   CSI 27 ; m ; code ~                            a key in xterm's modifyOtherKeys form
// What it drops whole, however long, as no key:
//   every other CSI (focus, mouse, reports), up to its final byte; ESC [ M and three bytes
//   OSC (ESC ]), DCS (ESC P), APC (ESC _), PM (ESC ^), SOS (ESC X) strings, up to BEL or ST
// A cursor position report on row 1 (CSI 1 ; column R) has the form of a modified F3 and
// reads as one; the program never asks for that report.
#include "console/terminal/keys.h"

#include "console/cp437.h"
#include "console/pc_keys.h"
#include "console/utf8.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace console::keys {
namespace {

using namespace console::pc_keys;

using Codes = std::vector<std::uint8_t>;

constexpr std::uint8_t escape = 27;
constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t unknown_character = '?';

// A step of the decoder returns how many bytes it used; none means it needs more bytes.
constexpr std::size_t need_more = 0;

// No key sequence is this long: a CSI that has not ended by then is dropped as it arrives, up
// to its final byte, so that a broken or hostile stream cannot make the caller hold bytes.
constexpr std::size_t longest_sequence = 64;

// What a sequence stands for: a key without a character, or (the keypad in application mode) a
// character. Some sequences carry a modifier by themselves (rxvt's shifted and ctrl keys).
struct Key {
    PcKey scan{};
    std::uint8_t character = 0;
    unsigned implied = no_modifier;
};

constexpr Key typing(char c)
{
    return {{}, static_cast<std::uint8_t>(c), no_modifier};
}

struct ByFinal {
    char final;
    Key key;
};

struct ByNumber {
    int number;
    Key key;
};

// ESC [ final, and ESC [ 1 ; modifier final (xterm).
constexpr ByFinal csi_letters[] = {
    {'A', {up}},
    {'B', {down}},
    {'C', {right}},
    {'D', {left}},
    {'F', {end}},
    {'H', {home}},
    {'P', {f1}},
    {'Q', {f2}},
    {'R', {f3}},
    {'S', {f4}},
    {'Z', {back_tab}},
    // rxvt's shifted arrows
    {'a', {up, 0, shift}},
    {'b', {down, 0, shift}},
    {'c', {right, 0, shift}},
    {'d', {left, 0, shift}},
};

// ESC O final: xterm's application cursor mode, F1-F4, the keypad in application mode, and
// rxvt's ctrl arrows.
constexpr ByFinal ss3_finals[] = {
    {'A', {up}},
    {'B', {down}},
    {'C', {right}},
    {'D', {left}},
    {'F', {end}},
    {'H', {home}},
    {'P', {f1}},
    {'Q', {f2}},
    {'R', {f3}},
    {'S', {f4}},
    // rxvt's ctrl arrows
    {'a', {up, 0, ctrl}},
    {'b', {down, 0, ctrl}},
    {'c', {right, 0, ctrl}},
    {'d', {left, 0, ctrl}},
    {'M', typing('\r')},
    {'X', typing('=')},
    {'j', typing('*')},
    {'k', typing('+')},
    {'l', typing(',')},
    {'m', typing('-')},
    {'n', typing('.')},
    {'o', typing('/')},
    {'p', typing('0')},
    {'q', typing('1')},
    {'r', typing('2')},
    {'s', typing('3')},
    {'t', typing('4')},
    {'u', typing('5')},
    {'v', typing('6')},
    {'w', typing('7')},
    {'x', typing('8')},
    {'y', typing('9')},
};

// ESC [ [ final: the Linux console's F1-F5.
constexpr ByFinal linux_finals[] = {
    {'A', {f1}}, {'B', {f2}}, {'C', {f3}}, {'D', {f4}}, {'E', {f5}},
};

// ESC [ number ~ (VT220, xterm, screen, tmux; rxvt with its own finals below). rxvt's shifted
// F1 and F2 are 23 and 24, which xterm uses for F11 and F12; xterm's meaning wins, so in rxvt
// Shift+F1/F2 arrive as F11/F12.
constexpr ByNumber tilde_numbers[] = {
    {1, {home}},          {2, {insert}},        {3, {del}},           {4, {end}},
    {5, {page_up}},       {6, {page_down}},     {7, {home}},          {8, {end}}, // rxvt
    {11, {f1}},           {12, {f2}},           {13, {f3}},           {14, {f4}},
    {15, {f5}},           {17, {f6}},           {18, {f7}},           {19, {f8}},
    {20, {f9}},           {21, {f10}},          {23, {f11}},          {24, {f12}},
    {25, {f3, 0, shift}}, {26, {f4, 0, shift}}, {28, {f5, 0, shift}}, {29, {f6, 0, shift}},
    {31, {f7, 0, shift}}, {32, {f8, 0, shift}}, {33, {f9, 0, shift}}, {34, {f10, 0, shift}},
};

// The finals that end ESC [ number: '~' plain, and rxvt's shifted and ctrl versions.
struct NumberFinal {
    char final;
    unsigned modifiers;
};
constexpr NumberFinal number_finals[] = {
    {'~', no_modifier},
    {'$', shift},
    {'^', ctrl},
    {'@', ctrl | shift},
};

template <typename Table, typename Value>
auto find_final(const Table& table, Value wanted) -> decltype(&*std::begin(table))
{
    for (const auto& entry : table) {
        if (entry.final == wanted) return &entry;
    }
    return nullptr;
}

const Key* find_number(int number)
{
    for (const auto& entry : tilde_numbers) {
        if (entry.number == number) return &entry.key;
    }
    return nullptr;
}

void emit(const Key& key, unsigned modifiers, Codes& codes)
{
    if (key.character) {
        codes.push_back(key.character);
        return;
    }
    codes.push_back(0);
    codes.push_back(scan_code(key.scan, modifiers | key.implied));
}

std::size_t lone_escape(Codes& codes)
{
    codes.push_back(escape);
    return 1;
}

// ESC then a key: Alt+key where the PC has a code for it, else Escape and then the key by
// itself, as two keys typed on the PC would give.
std::size_t decode_alt(std::string_view bytes, Codes& codes)
{
    auto code = alt_code(static_cast<unsigned char>(bytes[1]));
    if (!code) return lone_escape(codes);
    codes.push_back(0);
    codes.push_back(*code);
    return 2;
}

bool is_parameter(char c)
{
    return c >= 0x30 && c <= 0x3F;
}
bool is_intermediate(char c)
{
    return c >= 0x20 && c <= 0x2F;
}
bool is_final(char c)
{
    return c >= 0x40 && c <= 0x7E;
}
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

struct Csi {
    enum Status { complete, unfinished, broken, runaway } status;
    std::size_t length; // bytes of the sequence up to where it ended or stopped
    std::string_view parameters, intermediates;
    char final = 0;
};

// ESC [ parameters* intermediates* final. rxvt ends its shifted keys with '$' after a plain
// number, which is an intermediate by the general rule; taken there as a final so that
// ESC [ 2 $ does not wait for the next key. After other parameters (ESC [ ? 1036 ; 1 $ y, a
// mode's report) it is the intermediate it is.
Csi scan_csi(std::string_view bytes)
{
    const std::size_t limit = std::min(bytes.size(), longest_sequence);
    std::size_t i = 2;
    while (i < limit && is_parameter(bytes[i]))
        ++i;
    const std::size_t parameters_end = i;
    const std::string_view parameters = bytes.substr(2, parameters_end - 2);
    const bool dollar_ends = !parameters.empty() && std::ranges::all_of(parameters, is_digit);
    while (i < limit && is_intermediate(bytes[i]) && !(dollar_ends && bytes[i] == '$'))
        ++i;
    Csi csi{Csi::complete, i, parameters, bytes.substr(parameters_end, i - parameters_end), 0};
    if (i == longest_sequence) {
        csi.status = Csi::runaway;
    } else if (i == bytes.size()) {
        csi.status = Csi::unfinished;
    } else if (is_final(bytes[i]) || bytes[i] == '$') {
        csi.final = bytes[i];
        csi.length = i + 1;
    } else {
        csi.status = Csi::broken;
    }
    return csi;
}

// Up to three parameters separated by ';', each up to three values separated by ':' (kitty's
// sub-parameters); an empty value is 0. Anything else (private markers, more numbers) is no key.
struct Parameter {
    std::array<int, 3> values{};
    std::size_t count = 1;
};
struct Parameters {
    std::array<Parameter, 3> fields{};
    std::size_t count = 0;
    bool has_sub_parameters = false;

    int operator[](std::size_t field) const { return fields[field].values[0]; }
    // Plain numbers, as the xterm and VT220 forms have: at most that many.
    bool plain(std::size_t most) const { return count <= most && !has_sub_parameters; }
};

constexpr int largest_value = 0x110000; // beyond every character, so no key

std::optional<Parameters> parse_parameters(std::string_view text)
{
    Parameters p;
    if (text.empty()) return p;
    p.count = 1;
    for (char c : text) {
        Parameter& field = p.fields[p.count - 1];
        if (c == ';') {
            if (p.count == p.fields.size()) return std::nullopt;
            ++p.count;
        } else if (c == ':') {
            if (field.count == field.values.size()) return std::nullopt;
            ++field.count;
            p.has_sub_parameters = true;
        } else if (is_digit(c)) {
            int& value = field.values[field.count - 1];
            value = std::min(value * 10 + (c - '0'), largest_value);
        } else {
            return std::nullopt;
        }
    }
    return p;
}

// xterm's modifier parameter: 1 + the modifier bits.
std::optional<unsigned> modifiers_of(int parameter)
{
    if (parameter < 1 || parameter > 16) return std::nullopt;
    return static_cast<unsigned>(parameter - 1);
}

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

// ESC [ final or ESC [ 1 ; modifier final. A first number other than 1 is no key, which keeps
// a cursor position report (ESC [ row ; column R) below row 1 from reading as F3.
bool emit_letter_key(const Csi& csi, const Parameters& numbers, Codes& codes)
{
    const ByFinal* entry = find_final(csi_letters, csi.final);
    if (!entry || !numbers.plain(2)) return false;
    if (numbers.count == 0) {
        emit(entry->key, no_modifier, codes);
        return true;
    }
    if (numbers.count != 2 || numbers[0] > 1) return false;
    auto modifiers = modifiers_of(numbers[1]);
    if (!modifiers) return false;
    emit(entry->key, *modifiers, codes);
    return true;
}

// ESC [ number final or ESC [ number ; modifier final.
bool emit_number_key(const Csi& csi, const Parameters& numbers, Codes& codes)
{
    const NumberFinal* final = find_final(number_finals, csi.final);
    if (!final || numbers.count == 0 || !numbers.plain(2)) return false;
    const Key* key = find_number(numbers[0]);
    if (!key) return false;
    unsigned modifiers = final->modifiers;
    if (numbers.count == 2) {
        auto extra = modifiers_of(numbers[1]);
        if (!extra) return false;
        modifiers |= *extra;
    }
    emit(*key, modifiers, codes);
    return true;
}

// kitty's codes for the keypad, in its private-use range; every other code there (the
// modifier keys pressed by themselves, media keys) is no key.
constexpr char32_t kitty_private_first = 0xE000;
struct KittyKey {
    char32_t code;
    char character;
};
constexpr KittyKey kitty_keypad[] = {
    {57399, '0'}, {57400, '1'}, {57401, '2'}, {57402, '3'},  {57403, '4'}, {57404, '5'},
    {57405, '6'}, {57406, '7'}, {57407, '8'}, {57408, '9'},  {57409, '.'}, {57410, '/'},
    {57411, '*'}, {57412, '-'}, {57413, '+'}, {57414, '\r'}, {57415, '='},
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

constexpr std::uint8_t tab = 9;
constexpr char32_t delete_character = 0x7F;

// A key reported by its character and modifiers (kitty's protocol, xterm's modifyOtherKeys),
// as the PC would type it. Alt takes the PC's Alt code, or gives Escape then the key.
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
        if (std::ranges::find(ctrl_space, character) != std::end(ctrl_space)) {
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
        emit({back_tab}, no_modifier, codes);
    } else if (character == delete_character) {
        codes.push_back(backspace); // kitty's Backspace, whatever the erase character
    } else if (character < 0x80) {
        codes.push_back(static_cast<std::uint8_t>(character));
    } else {
        codes.push_back(cp437::typed_code(character));
    }
}

// The character a reported key stands for: kitty's keypad keys as their characters, a
// shifted letter as the capital (or the shifted key kitty names after ':'); 0 for no key.
char32_t reported_character(const Parameter& key, unsigned modifiers)
{
    auto code = static_cast<char32_t>(key.values[0]);
    if (code >= kitty_private_first && code < 0xF900) {
        for (const KittyKey& k : kitty_keypad)
            if (k.code == code) return static_cast<char32_t>(k.character);
        return 0;
    }
    if (code == 0 || code >= 0x110000 || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (modifiers & shift) {
        const auto shifted = static_cast<char32_t>(key.values[1]);
        if (key.count > 1 && shifted > 0 && shifted < 0x110000) return shifted;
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

// CSI code ; modifiers u (a third field, the text, adds nothing) and CSI 27 ; modifiers ;
// code ~.
bool emit_reported_form(const Csi& csi, const Parameters& p, Codes& codes)
{
    if (csi.final == 'u' && p.count >= 1) {
        emit_reported_key(p.fields[0], p.fields[1], codes);
        return true;
    }
    constexpr int modify_other_keys = 27;
    if (csi.final == '~' && p.count == 3 && p[0] == modify_other_keys && p.plain(3)) {
        emit_reported_key(p.fields[2], p.fields[1], codes);
        return true;
    }
    return false;
}

// A complete CSI that is no key (focus, reports, mouse) is dropped whole.
void emit_csi_key(const Csi& csi, Codes& codes)
{
    if (!csi.intermediates.empty()) return;
    auto parameters = parse_parameters(csi.parameters);
    if (!parameters) return;
    if (emit_reported_form(csi, *parameters, codes)) return;
    if (!emit_letter_key(csi, *parameters, codes)) emit_number_key(csi, *parameters, codes);
}

// ESC [ M and three raw bytes: a mouse report in the oldest form, which has no final of its own.
std::size_t x10_mouse_length(std::string_view bytes, bool more_may_follow)
{
    constexpr std::size_t length = 6;
    if (bytes.size() >= length) return length;
    return more_may_follow ? need_more : bytes.size();
}

// ESC [ [ letter.
std::size_t decode_linux_function_key(std::string_view bytes, bool more_may_follow, Codes& codes)
{
    if (bytes.size() < 4) return more_may_follow ? need_more : bytes.size();
    if (!is_final(bytes[3])) return 3; // broken: drop the prefix, the byte starts anew
    if (const ByFinal* entry = find_final(linux_finals, bytes[3]))
        emit(entry->key, no_modifier, codes);
    return 4;
}

std::size_t decode_csi(std::string_view bytes, bool more_may_follow, Codes& codes,
                       Skipping& skipping)
{
    if (bytes.size() > 2 && bytes[2] == '[')
        return decode_linux_function_key(bytes, more_may_follow, codes);
    const Csi csi = scan_csi(bytes);
    switch (csi.status) {
    case Csi::runaway: skipping = Skipping::control_sequence; return csi.length;
    case Csi::unfinished:
        if (more_may_follow) return need_more;
        [[fallthrough]];
    case Csi::broken:
        // Nothing after ESC [ is Alt+[ typed by the user: Escape, then '['. More than that is a
        // sequence cut short, dropped rather than typed as stray digits.
        return csi.length == 2 ? lone_escape(codes) : csi.length;
    case Csi::complete: break;
    }
    if (csi.final == 'M' && csi.parameters.empty() && csi.intermediates.empty())
        return x10_mouse_length(bytes, more_may_follow);
    emit_csi_key(csi, codes);
    return csi.length;
}

bool is_ss3_parameter(char c)
{
    return is_digit(c) || c == ';';
}

// SS3's parameters: one number, the modifier (ESC O 5 D), or 1 and the modifier (ESC O 1 ; 2 P).
std::optional<unsigned> ss3_modifiers(std::string_view text)
{
    auto p = parse_parameters(text);
    if (!p || !p->plain(2)) return std::nullopt;
    if (p->count == 1) return modifiers_of((*p)[0]);
    if ((*p)[0] > 1) return std::nullopt;
    return modifiers_of((*p)[1]);
}

// ESC O final, and ESC O parameters final as some terminals' descriptions give modified keys.
// ESC O followed by anything else, or cut short, is Alt+O and then those keys by themselves.
std::size_t decode_ss3(std::string_view bytes, bool more_may_follow, Codes& codes,
                       Skipping& skipping)
{
    const std::size_t limit = std::min(bytes.size(), longest_sequence);
    std::size_t i = 2;
    while (i < limit && is_ss3_parameter(bytes[i]))
        ++i;
    if (i == longest_sequence) {
        skipping = Skipping::control_sequence;
        return i;
    }
    if (i == bytes.size()) return more_may_follow ? need_more : decode_alt(bytes, codes);
    if (!is_final(bytes[i])) return decode_alt(bytes, codes);
    const std::optional<unsigned> modifiers =
        i == 2 ? std::optional<unsigned>{no_modifier} : ss3_modifiers(bytes.substr(2, i - 2));
    const ByFinal* entry = find_final(ss3_finals, bytes[i]);
    if (entry && modifiers) emit(entry->key, *modifiers, codes);
    return i + 1;
}

// What follows ESC to start a string: OSC, DCS, APC, PM, SOS.
constexpr std::string_view string_introducers = "]P_^X";

// ESC and an introducer with more after it starts a string, dropped as it comes; with
// nothing after it, it is Alt and that key (Alt+Shift+P), or Escape and that key.
std::size_t decode_string_start(std::string_view bytes, bool more_may_follow, Codes& codes,
                                Skipping& skipping)
{
    if (bytes.size() == 2) return more_may_follow ? need_more : decode_alt(bytes, codes);
    skipping = Skipping::string;
    return 2;
}

std::size_t decode_escape(std::string_view bytes, bool more_may_follow, Codes& codes,
                          Skipping& skipping)
{
    if (bytes.size() == 1) return more_may_follow ? need_more : lone_escape(codes);
    if (bytes[1] == '[') return decode_csi(bytes, more_may_follow, codes, skipping);
    if (bytes[1] == 'O') return decode_ss3(bytes, more_may_follow, codes, skipping);
    if (string_introducers.find(bytes[1]) != std::string_view::npos)
        return decode_string_start(bytes, more_may_follow, codes, skipping);
    return decode_alt(bytes, codes);
}

// Inside a control sequence too long to be a key: its parameter and intermediate bytes, then
// its final. Any other byte ends it unused and starts anew, as in a short one.
std::size_t skip_control_sequence(std::string_view bytes, Skipping& skipping)
{
    std::size_t i = 0;
    while (i < bytes.size() && (is_parameter(bytes[i]) || is_intermediate(bytes[i])))
        ++i;
    if (i == bytes.size()) return i;
    skipping = Skipping::nothing;
    return is_final(bytes[i]) ? i + 1 : i;
}

// Inside a string: everything up to BEL or ST. An ESC that does not start ST ends the string
// and starts anew; one at the end of the bytes waits for the next.
std::size_t skip_string(std::string_view bytes, bool more_may_follow, Skipping& skipping)
{
    constexpr char bel = 7;
    const std::size_t end = bytes.find_first_of("\a\x1b");
    if (end == std::string_view::npos) return bytes.size();
    if (bytes[end] == bel) {
        skipping = Skipping::nothing;
        return end + 1;
    }
    if (end + 1 == bytes.size()) {
        if (more_may_follow) return end;
        skipping = Skipping::nothing;
        return end + 1;
    }
    skipping = Skipping::nothing;
    return bytes[end + 1] == '\\' ? end + 2 : end;
}

// One character as the PC's code for its glyph; a byte that cannot start or continue one
// gives '?' by itself, so the keys after it are kept.
std::size_t decode_utf8(std::string_view bytes, bool more_may_follow, Codes& codes)
{
    using Status = utf8::Character::Status;
    const utf8::Character character = utf8::first(bytes);
    if (character.status == Status::truncated && more_may_follow) return need_more;
    if (character.status != Status::complete) {
        codes.push_back(unknown_character);
        return 1;
    }
    codes.push_back(cp437::typed_code(character.value));
    return character.length;
}

std::size_t decode_one(std::string_view bytes, bool more_may_follow, const Options& options,
                       Codes& codes, Skipping& skipping)
{
    if (skipping == Skipping::control_sequence) return skip_control_sequence(bytes, skipping);
    if (skipping == Skipping::string) return skip_string(bytes, more_may_follow, skipping);
    const auto byte = static_cast<std::uint8_t>(bytes[0]);
    if (byte == escape) return decode_escape(bytes, more_may_follow, codes, skipping);
    // An erase character of 0 means the terminal has none.
    if (options.erase != 0 && byte == options.erase) {
        codes.push_back(backspace);
        return 1;
    }
    if (byte == 0) { // Ctrl+Space: the PC's Ctrl+2, a key without a character
        codes.insert(codes.end(), {0, 3});
        return 1;
    }
    if (byte < 0x80) {
        codes.push_back(byte);
        return 1;
    }
    if (options.utf8) return decode_utf8(bytes, more_may_follow, codes);
    codes.push_back(cp437::typed_code(byte)); // Latin-1: the byte is the character
    return 1;
}

} // namespace

Decoded decode(std::string_view bytes, bool more_may_follow, const Options& options,
               Skipping skipping)
{
    Decoded decoded;
    decoded.skipping = skipping;
    while (decoded.consumed < bytes.size()) {
        const Skipping before = decoded.skipping;
        const std::size_t used = decode_one(bytes.substr(decoded.consumed), more_may_follow,
                                            options, decoded.codes, decoded.skipping);
        // A step may use nothing and still move on: the end of a skip, the byte then anew.
        if (used == need_more && decoded.skipping == before) break;
        decoded.consumed += used;
    }
    if (!more_may_follow) decoded.skipping = Skipping::nothing;
    return decoded;
}

} // namespace console::keys
