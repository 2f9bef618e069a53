// What the decoder recognises (ESC is 0x1B, CSI is ESC [, SS3 is ESC O, ST is ESC \; each of
// them also in its 8-bit form, below):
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
//   the 8-bit controls (0x80-0x9F; in UTF-8 input U+0080-U+009F, or such a byte where it starts
//   no character), none of which is a key: CSI 0x9B, SS3 0x8F, DCS 0x90, OSC 0x9D, SOS 0x98,
//   PM 0x9E and APC 0x9F start what their 7-bit forms start, ST 0x9C ends a string, and every
//   other is dropped by itself
// A cursor position report on row 1 (CSI 1 ; column R) has the form of a modified F3 and
// reads as one; the program never asks for that report.
#include "console/terminal/keys.h"

#include "console/cp437.h"
#include "console/pc_keys.h"
#include "console/terminal/csi_parameters.h"
#include "console/terminal/reported_keys.h"
#include "console/utf8.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

namespace console::keys {
namespace {

using namespace console::pc_keys;

constexpr std::uint8_t escape = 27;
constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t unknown_character = '?';

// A step of the decoder returns how many bytes it used; none means it needs more bytes.
constexpr std::size_t need_more = 0;

// No key sequence, nor any reply a terminal sends, is longer: a CSI (or SS3) that has not ended
// by then is dropped as it arrives, up to its final byte, so that a broken or hostile stream
// cannot make the caller hold more. (Strings hold nothing: they are dropped as they arrive.)
constexpr std::size_t longest_sequence = 256;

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

// The cursor keys, Home, End and F1-F4 by their final: after ESC [ (xterm's normal cursor
// mode) and after ESC O (its application cursor mode, and F1-F4 always).
constexpr ByFinal cursor_and_f1_f4[] = {
    {'A', {up}},   {'B', {down}}, {'C', {right}}, {'D', {left}}, {'F', {end}},
    {'H', {home}}, {'P', {f1}},   {'Q', {f2}},    {'R', {f3}},   {'S', {f4}},
};

// ESC [ final, and ESC [ 1 ; modifier final (xterm), besides those.
constexpr ByFinal csi_letters[] = {
    {'Z', {back_tab}},
    // rxvt's shifted arrows
    {'a', {up, 0, shift}},
    {'b', {down, 0, shift}},
    {'c', {right, 0, shift}},
    {'d', {left, 0, shift}},
};

// ESC O final besides those: the keypad in application mode, and rxvt's ctrl arrows.
constexpr ByFinal ss3_finals[] = {
    // rxvt's ctrl arrows
    {'a', {up, 0, ctrl}}, {'b', {down, 0, ctrl}}, {'c', {right, 0, ctrl}}, {'d', {left, 0, ctrl}},
    {'M', typing('\r')},  {'X', typing('=')},     {'j', typing('*')},      {'k', typing('+')},
    {'l', typing(',')},   {'m', typing('-')},     {'n', typing('.')},      {'o', typing('/')},
    {'p', typing('0')},   {'q', typing('1')},     {'r', typing('2')},      {'s', typing('3')},
    {'t', typing('4')},   {'u', typing('5')},     {'v', typing('6')},      {'w', typing('7')},
    {'x', typing('8')},   {'y', typing('9')},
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

// The key a final stands for, in a table of its own or among the cursor keys both share.
const Key* find_letter_key(std::span<const ByFinal> own, char final)
{
    if (const ByFinal* entry = find_final(cursor_and_f1_f4, final)) return &entry->key;
    if (const ByFinal* entry = find_final(own, final)) return &entry->key;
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
bool is_continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// How a sequence began: ESC and a byte, or one of the 8-bit controls (one byte, or two in
// UTF-8). After ESC, what cannot go on as a sequence is a key typed with Alt (or Escape and
// then that key); after an 8-bit control, which no key sends, it is dropped.
struct Introducer {
    std::size_t length = 2;
    bool seven_bit = true;
};

struct Csi {
    enum Status { complete, unfinished, broken, runaway } status;
    std::size_t length; // bytes of the sequence up to where it ended or stopped
    std::string_view parameters, intermediates;
    char final = 0;
};

// CSI parameters* intermediates* final. rxvt ends its shifted keys with '$' after a plain
// number, which is an intermediate by the general rule; taken there as a final so that
// ESC [ 2 $ does not wait for the next key. After other parameters (ESC [ ? 1036 ; 1 $ y, a
// mode's report) it is the intermediate it is.
Csi scan_csi(std::string_view bytes, std::size_t start)
{
    const std::size_t limit = std::min(bytes.size(), longest_sequence);
    std::size_t i = start;
    while (i < limit && is_parameter(bytes[i]))
        ++i;
    const std::size_t parameters_end = i;
    const std::string_view parameters = bytes.substr(start, parameters_end - start);
    const bool dollar_ends =
        !parameters.empty() && std::all_of(parameters.begin(), parameters.end(), is_digit);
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

// xterm's modifier parameter: 1 + the modifier bits.
std::optional<unsigned> modifiers_of(int parameter)
{
    if (parameter < 1 || parameter > 16) return std::nullopt;
    return static_cast<unsigned>(parameter - 1);
}

// CSI final or CSI 1 ; modifier final. A first number other than 1 is no key, which keeps a
// cursor position report (ESC [ row ; column R) below row 1 from reading as F3.
bool emit_letter_key(const Csi& csi, const Parameters& numbers, Codes& codes)
{
    const Key* key = find_letter_key(csi_letters, csi.final);
    if (!key || !numbers.plain(2)) return false;
    if (numbers.count == 0) {
        emit(*key, no_modifier, codes);
        return true;
    }
    if (numbers.count != 2 || numbers[0] > 1) return false;
    auto modifiers = modifiers_of(numbers[1]);
    if (!modifiers) return false;
    emit(*key, *modifiers, codes);
    return true;
}

// CSI number final or CSI number ; modifier final.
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

// A complete CSI that is no key (focus, reports, mouse) is dropped whole.
void emit_csi_key(const Csi& csi, Codes& codes)
{
    if (!csi.intermediates.empty()) return;
    auto parameters = parse_parameters(csi.parameters);
    if (!parameters) return;
    if (decode_reported_key(csi.final, *parameters, codes)) return;
    if (!emit_letter_key(csi, *parameters, codes)) emit_number_key(csi, *parameters, codes);
}

// CSI M and three raw bytes: a mouse report in the oldest form, which has no final of its own.
std::size_t x10_mouse_length(std::string_view bytes, std::size_t start, bool more_may_follow)
{
    const std::size_t length = start + 4;
    if (bytes.size() >= length) return length;
    return more_may_follow ? need_more : bytes.size();
}

// CSI [ letter.
std::size_t decode_linux_function_key(std::string_view bytes, std::size_t start,
                                      bool more_may_follow, Codes& codes)
{
    if (bytes.size() < start + 2) return more_may_follow ? need_more : bytes.size();
    if (!is_final(bytes[start + 1])) return start + 1; // broken: drop the prefix, start anew
    if (const ByFinal* entry = find_final(linux_finals, bytes[start + 1]))
        emit(entry->key, no_modifier, codes);
    return start + 2;
}

std::size_t decode_csi(std::string_view bytes, Introducer introducer, bool more_may_follow,
                       Codes& codes, Skipping& skipping)
{
    const std::size_t start = introducer.length;
    if (bytes.size() > start && bytes[start] == '[')
        return decode_linux_function_key(bytes, start, more_may_follow, codes);
    const Csi csi = scan_csi(bytes, start);
    switch (csi.status) {
    case Csi::runaway: skipping = Skipping::control_sequence; return csi.length;
    case Csi::unfinished:
        if (more_may_follow) return need_more;
        [[fallthrough]];
    case Csi::broken:
        // Nothing after ESC [ is Alt+[ typed by the user: Escape, then '['. More than that is a
        // sequence cut short, dropped rather than typed as stray digits.
        // The 8-bit CSI so cut short is dropped.
        if (csi.length > start) return csi.length;
        return introducer.seven_bit ? lone_escape(codes) : start;
    case Csi::complete: break;
    }
    if (csi.final == 'M' && csi.parameters.empty() && csi.intermediates.empty())
        return x10_mouse_length(bytes, start, more_may_follow);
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

// SS3 final, and SS3 parameters final as some terminals' descriptions give modified keys.
// ESC O followed by anything else, or cut short, is Alt+O and then those keys by themselves;
// the 8-bit SS3 so followed is dropped with its parameters.
std::size_t decode_ss3(std::string_view bytes, Introducer introducer, bool more_may_follow,
                       Codes& codes, Skipping& skipping)
{
    const std::size_t start = introducer.length;
    const std::size_t limit = std::min(bytes.size(), longest_sequence);
    std::size_t i = start;
    while (i < limit && is_ss3_parameter(bytes[i]))
        ++i;
    if (i == longest_sequence) {
        skipping = Skipping::control_sequence;
        return i;
    }
    if (i == bytes.size() && more_may_follow) return need_more;
    if (i == bytes.size() || !is_final(bytes[i]))
        return introducer.seven_bit ? decode_alt(bytes, codes) : i;
    const std::optional<unsigned> modifiers = i == start
                                                  ? std::optional<unsigned>{no_modifier}
                                                  : ss3_modifiers(bytes.substr(start, i - start));
    const Key* key = find_letter_key(ss3_finals, bytes[i]);
    if (key && modifiers) emit(*key, *modifiers, codes);
    return i + 1;
}

// A string begins: dropped as it comes, up to its end. ESC and an introducer with nothing after
// it may be a key instead: Alt and that key (Alt+Shift+P), or Escape and that key.
std::size_t decode_string_start(std::string_view bytes, Introducer introducer, bool more_may_follow,
                                Codes& codes, Skipping& skipping)
{
    if (introducer.seven_bit && bytes.size() == introducer.length)
        return more_may_follow ? need_more : decode_alt(bytes, codes);
    skipping = Skipping::string;
    return introducer.length;
}

// What a sequence's introducer starts, by its 8-bit control; the 7-bit form is ESC and the
// control less 0x40.
enum class Starts { csi, ss3, string, nothing };
Starts what_starts(std::uint8_t control)
{
    switch (control) {
    case 0x9B: return Starts::csi;
    case 0x8F: return Starts::ss3;
    case 0x90: // DCS
    case 0x98: // SOS
    case 0x9D: // OSC
    case 0x9E: // PM
    case 0x9F: // APC
        return Starts::string;
    default: return Starts::nothing;
    }
}

std::size_t decode_introduced(std::string_view bytes, std::uint8_t control, Introducer introducer,
                              bool more_may_follow, Codes& codes, Skipping& skipping)
{
    switch (what_starts(control)) {
    case Starts::csi: return decode_csi(bytes, introducer, more_may_follow, codes, skipping);
    case Starts::ss3: return decode_ss3(bytes, introducer, more_may_follow, codes, skipping);
    case Starts::string:
        return decode_string_start(bytes, introducer, more_may_follow, codes, skipping);
    case Starts::nothing: break;
    }
    // Any other 8-bit control (ST outside a string among them) is dropped by itself.
    return introducer.length;
}

constexpr std::uint8_t seven_bit_offset = 0x40; // ESC [ is 0x9B less 0x40, and so on

std::size_t decode_escape(std::string_view bytes, bool more_may_follow, Codes& codes,
                          Skipping& skipping)
{
    if (bytes.size() == 1) return more_may_follow ? need_more : lone_escape(codes);
    const auto second = static_cast<unsigned char>(bytes[1]);
    const auto control = static_cast<std::uint8_t>(second + seven_bit_offset);
    if (second >= 0x40 && second <= 0x5F && what_starts(control) != Starts::nothing)
        return decode_introduced(bytes, control, {}, more_may_follow, codes, skipping);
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

constexpr std::uint8_t string_terminator = 0x9C; // ST
constexpr char utf8_c1_lead = '\xC2';            // U+0080-U+009F are C2 80 to C2 9F

// The length of a character in UTF-8 by its first byte, whether or not it is well-formed.
std::size_t encoded_length(std::uint8_t first)
{
    if (first >= 0xF8 || first < 0xC0) return 1;
    return first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
}

// Whether the byte at `at` continues a well-formed character that begins before it: where
// that begins, or none. A character cut short by the end of the bytes counts as well-formed.
std::optional<std::size_t> character_around(std::string_view bytes, std::size_t at)
{
    for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
        if (is_continuation(bytes[at - back])) continue;
        const utf8::Character c = utf8::first(bytes.substr(at - back));
        const std::size_t length = c.status == utf8::Character::Status::truncated
                                       ? encoded_length(static_cast<std::uint8_t>(bytes[at - back]))
                                       : c.length;
        if (c.status != utf8::Character::Status::invalid && length > back) return at - back;
        return std::nullopt;
    }
    return std::nullopt;
}

// The bytes up to a character cut short at their end, which waits for its rest.
std::size_t whole_characters(std::string_view bytes)
{
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        if (is_continuation(bytes[bytes.size() - back])) continue;
        const utf8::Character c = utf8::first(bytes.substr(bytes.size() - back));
        return c.status == utf8::Character::Status::truncated ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

// Inside a string: everything up to BEL or ST, in either form (ESC \, or the 8-bit ST: the
// byte, or in UTF-8 input U+009C, or the byte where it continues no character). An ESC that
// does not start ST ends the string and starts anew; one at the end of the bytes waits for the
// next, and so, in UTF-8, does a character cut short there.
std::size_t skip_string(std::string_view bytes, bool more_may_follow, const Options& options,
                        Skipping& skipping)
{
    constexpr char bel = 7;
    const std::string_view ends =
        options.utf8 ? std::string_view("\a\x1b\xC2\x9C", 4) : std::string_view("\a\x1b\x9C", 3);
    for (std::size_t from = 0;;) {
        const std::size_t end = bytes.find_first_of(ends, from);
        if (end == std::string_view::npos)
            return options.utf8 && more_may_follow ? whole_characters(bytes) : bytes.size();
        const auto byte = static_cast<std::uint8_t>(bytes[end]);
        const bool last = end + 1 == bytes.size();
        const auto character =
            options.utf8 && byte == string_terminator ? character_around(bytes, end) : std::nullopt;
        if (character && last && more_may_follow) return *character; // may be cut short
        if (byte == bel || (byte == string_terminator && !character)) {
            skipping = Skipping::nothing;
            return end + 1;
        }
        if (byte == escape || bytes[end] == utf8_c1_lead) {
            if (last) {
                if (more_may_follow) return end;
                skipping = Skipping::nothing;
                return end + 1;
            }
            const char terminator = byte == escape ? '\\' : '\x9C';
            if (bytes[end + 1] == terminator) {
                skipping = Skipping::nothing;
                return end + 2;
            }
            if (byte == escape) {
                skipping = Skipping::nothing;
                return end;
            }
        }
        from = end + 1;
    }
}

// A character that is not well-formed: its first byte and the continuation bytes that follow
// it, as far as the length its first byte gives, each '?' by itself, so the keys after them are
// kept. It waits for the rest while more may come.
std::size_t decode_broken_character(std::string_view bytes, bool more_may_follow, Codes& codes)
{
    const std::size_t length = encoded_length(static_cast<std::uint8_t>(bytes[0]));
    std::size_t n = 1;
    while (n < length && n < bytes.size() && is_continuation(bytes[n]))
        ++n;
    if (n < length && n == bytes.size() && more_may_follow) return need_more;
    codes.insert(codes.end(), n, unknown_character);
    return n;
}

bool is_c1_control(char32_t c)
{
    return c >= 0x80 && c <= 0x9F;
}

// One character as the PC's code for its glyph. U+0080-U+009F are the 8-bit controls, and so
// is a byte 0x80-0x9F where it starts no character.
std::size_t decode_utf8(std::string_view bytes, bool more_may_follow, Codes& codes,
                        Skipping& skipping)
{
    using Status = utf8::Character::Status;
    const utf8::Character character = utf8::first(bytes);
    if (character.status == Status::truncated && more_may_follow) return need_more;
    if (character.status == Status::complete) {
        if (is_c1_control(character.value))
            return decode_introduced(bytes, static_cast<std::uint8_t>(character.value),
                                     {character.length, false}, more_may_follow, codes, skipping);
        codes.push_back(cp437::typed_code(character.value));
        return character.length;
    }
    const auto byte = static_cast<std::uint8_t>(bytes[0]);
    if (is_c1_control(byte))
        return decode_introduced(bytes, byte, {1, false}, more_may_follow, codes, skipping);
    return decode_broken_character(bytes, more_may_follow, codes);
}

std::size_t decode_one(std::string_view bytes, bool more_may_follow, const Options& options,
                       Codes& codes, Skipping& skipping)
{
    if (skipping == Skipping::control_sequence) return skip_control_sequence(bytes, skipping);
    if (skipping == Skipping::string) return skip_string(bytes, more_may_follow, options, skipping);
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
    if (options.utf8) return decode_utf8(bytes, more_may_follow, codes, skipping);
    // Latin-1: the byte is the character, where it is not one of the 8-bit controls.
    if (is_c1_control(byte))
        return decode_introduced(bytes, byte, {1, false}, more_may_follow, codes, skipping);
    codes.push_back(cp437::typed_code(byte));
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
