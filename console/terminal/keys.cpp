#include "console/terminal/keys.h"

#include "console/cp437.h"
#include "console/pc_keys.h"

#include <algorithm>
#include <array>
#include <optional>

namespace console::keys {
namespace {

using namespace console::pc_keys;

using Codes = std::vector<std::uint8_t>;

constexpr std::uint8_t escape = 27;
constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t unknown_character = '?';

// A step of the decoder returns how many bytes it used; none means it needs more bytes.
constexpr std::size_t need_more = 0;

// No key sequence is this long: a CSI that has not ended by then is dropped, so that a broken
// or hostile stream cannot make the caller hold bytes forever.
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

struct Csi {
    enum Status { complete, unfinished, broken, runaway } status;
    std::size_t length; // bytes of the sequence up to where it ended or stopped
    std::string_view parameters, intermediates;
    char final = 0;
};

// ESC [ parameters* intermediates* final. rxvt ends its shifted keys with '$', which is an
// intermediate by the general rule; taken here as a final so that ESC [ 2 $ does not wait for
// the next key. Replies that use '$' as an intermediate are never asked for.
Csi scan_csi(std::string_view bytes)
{
    const std::size_t limit = std::min(bytes.size(), longest_sequence);
    std::size_t i = 2;
    while (i < limit && is_parameter(bytes[i]))
        ++i;
    const std::size_t parameters_end = i;
    while (i < limit && is_intermediate(bytes[i]) && bytes[i] != '$')
        ++i;
    Csi csi{Csi::complete, i, bytes.substr(2, parameters_end - 2),
            bytes.substr(parameters_end, i - parameters_end), 0};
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

// Up to two numeric parameters; an empty one is 0. Anything else (private markers, sub-
// parameters, more numbers) is no key.
struct Numbers {
    std::array<int, 2> values{};
    std::size_t count = 0;
};

std::optional<Numbers> parse_numbers(std::string_view parameters)
{
    Numbers numbers;
    if (parameters.empty()) return numbers;
    numbers.count = 1;
    for (char c : parameters) {
        if (c == ';') {
            if (numbers.count == numbers.values.size()) return std::nullopt;
            ++numbers.count;
        } else if (c >= '0' && c <= '9') {
            int& value = numbers.values[numbers.count - 1];
            value = std::min(value * 10 + (c - '0'), 10000);
        } else {
            return std::nullopt;
        }
    }
    return numbers;
}

// xterm's modifier parameter: 1 + the modifier bits.
std::optional<unsigned> modifiers_of(int parameter)
{
    if (parameter < 1 || parameter > 16) return std::nullopt;
    return static_cast<unsigned>(parameter - 1);
}

// ESC [ final or ESC [ 1 ; modifier final. A first number other than 1 is no key, which keeps
// a cursor position report (ESC [ row ; column R) from reading as F3.
bool emit_letter_key(const Csi& csi, const Numbers& numbers, Codes& codes)
{
    const ByFinal* entry = find_final(csi_letters, csi.final);
    if (!entry) return false;
    if (numbers.count == 0) {
        emit(entry->key, no_modifier, codes);
        return true;
    }
    if (numbers.count != 2 || numbers.values[0] > 1) return false;
    auto modifiers = modifiers_of(numbers.values[1]);
    if (!modifiers) return false;
    emit(entry->key, *modifiers, codes);
    return true;
}

// ESC [ number final or ESC [ number ; modifier final.
bool emit_number_key(const Csi& csi, const Numbers& numbers, Codes& codes)
{
    const NumberFinal* final = find_final(number_finals, csi.final);
    if (!final || numbers.count == 0) return false;
    const Key* key = find_number(numbers.values[0]);
    if (!key) return false;
    unsigned modifiers = final->modifiers;
    if (numbers.count == 2) {
        auto extra = modifiers_of(numbers.values[1]);
        if (!extra) return false;
        modifiers |= *extra;
    }
    emit(*key, modifiers, codes);
    return true;
}

// A complete CSI that is no key (focus, reports, mouse) is dropped whole.
void emit_csi_key(const Csi& csi, Codes& codes)
{
    if (!csi.intermediates.empty()) return;
    auto numbers = parse_numbers(csi.parameters);
    if (!numbers) return;
    if (!emit_letter_key(csi, *numbers, codes)) emit_number_key(csi, *numbers, codes);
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

std::size_t decode_csi(std::string_view bytes, bool more_may_follow, Codes& codes)
{
    if (bytes.size() > 2 && bytes[2] == '[')
        return decode_linux_function_key(bytes, more_may_follow, codes);
    const Csi csi = scan_csi(bytes);
    switch (csi.status) {
    case Csi::runaway: return csi.length;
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

// ESC O final; ESC O followed by anything else is Alt+O.
std::size_t decode_ss3(std::string_view bytes, bool more_may_follow, Codes& codes)
{
    if (bytes.size() == 2) return more_may_follow ? need_more : decode_alt(bytes, codes);
    if (!is_final(bytes[2])) return decode_alt(bytes, codes);
    if (const ByFinal* entry = find_final(ss3_finals, bytes[2]))
        emit(entry->key, no_modifier, codes);
    return 3;
}

std::size_t decode_escape(std::string_view bytes, bool more_may_follow, Codes& codes)
{
    if (bytes.size() == 1) return more_may_follow ? need_more : lone_escape(codes);
    if (bytes[1] == '[') return decode_csi(bytes, more_may_follow, codes);
    if (bytes[1] == 'O') return decode_ss3(bytes, more_may_follow, codes);
    return decode_alt(bytes, codes);
}

// A character beyond ASCII as the PC's code for its glyph.
void emit_character(char32_t character, Codes& codes)
{
    int code = cp437::from_unicode(character);
    codes.push_back(code < 0 ? unknown_character : static_cast<std::uint8_t>(code));
}

// The well-formed UTF-8 lead bytes, the length of their characters and the range of the byte
// after them; the narrower ranges shut out overlong forms, surrogates and beyond U+10FFFF.
struct Utf8Lead {
    std::uint8_t first, last;
    std::size_t length;
    std::uint8_t second_low, second_high;
};
constexpr Utf8Lead utf8_leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

const Utf8Lead* find_lead(std::uint8_t byte)
{
    for (const Utf8Lead& lead : utf8_leads) {
        if (byte >= lead.first && byte <= lead.last) return &lead;
    }
    return nullptr;
}

// One character; a byte that cannot start or continue one gives '?' by itself, so the keys
// after it are kept.
std::size_t decode_utf8(std::string_view bytes, bool more_may_follow, Codes& codes)
{
    const auto first = static_cast<std::uint8_t>(bytes[0]);
    const Utf8Lead* lead = find_lead(first);
    auto invalid = [&codes] {
        codes.push_back(unknown_character);
        return std::size_t{1};
    };
    if (!lead) return invalid();
    char32_t character = first & (0x7F >> lead->length);
    for (std::size_t i = 1; i < lead->length; ++i) {
        if (i == bytes.size()) return more_may_follow ? need_more : invalid();
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        const std::uint8_t low = i == 1 ? lead->second_low : 0x80;
        const std::uint8_t high = i == 1 ? lead->second_high : 0xBF;
        if (byte < low || byte > high) return invalid();
        character = (character << 6) | (byte & 0x3F);
    }
    emit_character(character, codes);
    return lead->length;
}

std::size_t decode_one(std::string_view bytes, bool more_may_follow, const Options& options,
                       Codes& codes)
{
    const auto byte = static_cast<std::uint8_t>(bytes[0]);
    if (byte == escape) return decode_escape(bytes, more_may_follow, codes);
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
    emit_character(byte, codes); // Latin-1: the byte is the character
    return 1;
}

} // namespace

Decoded decode(std::string_view bytes, bool more_may_follow, const Options& options)
{
    Decoded decoded;
    while (decoded.consumed < bytes.size()) {
        std::size_t used =
            decode_one(bytes.substr(decoded.consumed), more_may_follow, options, decoded.codes);
        if (used == need_more) break;
        decoded.consumed += used;
    }
    return decoded;
}

} // namespace console::keys
