// The key decoder against any bytes, cut into reads anywhere. Beyond not crashing:
// - every 0 is followed, in the same read, by a scan code the PC has;
// - with no more bytes to come everything is used; while more may come, what is held back is
//   the short start of a sequence, never ordinary keys;
// - no key is made from nothing: one key needs at least one byte;
// - the keys do not depend on how the bytes were cut into reads, when the caller carries what a
//   read left over to the next one and says no more will come only at the end;
// - a stream built of known pieces (typed characters, key sequences, UTF-8 characters, stray
//   bytes, Escape before a key) gives exactly the keys of its pieces, in order;
// - no byte inside an escape sequence ever becomes a key: among the pieces are replies and
//   strings (OSC, DCS, APC, PM, SOS) of any length and content, control sequences of any
//   length, SS3 with parameters, and kitty's and xterm's keys reported by character, each
//   giving its own keys or none, however the stream is cut into reads;
// - no 8-bit control is ever a key: among the pieces are CSI, SS3 and strings begun by their
//   8-bit introducers (the byte, or U+0080-U+009F in UTF-8), strings ended by the 8-bit ST,
//   with characters holding its byte inside, and the other 8-bit controls by themselves.
#include "console/cp437.h"
#include "console/terminal/keys.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using console::keys::decode;
using console::keys::Options;
using console::keys::Skipping;
using Codes = std::vector<std::uint8_t>;

constexpr std::uint8_t escape = 27;
// The longest start of a sequence the decoder may hold while it waits for the rest.
constexpr std::size_t longest_held = 255;

void check(bool holds, const char* property, std::string_view bytes)
{
    if (holds) return;
    std::fprintf(stderr, "broken: %s\nbytes:", property);
    for (unsigned char c : bytes)
        std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

// The scan codes of the PC's keys without a character that the decoder can give.
struct Range {
    std::uint8_t first, last;
};
constexpr Range scan_codes[] = {
    {3, 3},     // Ctrl+2
    {15, 25},   // Shift+Tab, Alt+Q..P
    {30, 38},   // Alt+A..L
    {44, 50},   // Alt+Z..M
    {59, 68},   // F1-F10
    {71, 73},   // Home, Up, PgUp
    {75, 75},   // Left
    {77, 77},   // Right
    {79, 113},  // End, Down, PgDn, Ins, Del, Shift/Ctrl/Alt+F1-F10
    {115, 140}, // Ctrl+cursor keys, Alt+digits, F11, F12 and their combinations
};

bool is_scan_code(std::uint8_t code)
{
    return std::any_of(std::begin(scan_codes), std::end(scan_codes),
                       [code](const Range& r) { return code >= r.first && code <= r.last; });
}

// The keys in the codes, a key without a character counting once; false if a 0 is not followed
// by a scan code.
bool count_keys(const Codes& codes, std::size_t& keys)
{
    keys = 0;
    for (std::size_t i = 0; i < codes.size(); ++i, ++keys) {
        if (codes[i] != 0) continue;
        if (i + 1 == codes.size() || !is_scan_code(codes[i + 1])) return false;
        ++i;
    }
    return true;
}

// The first byte of a character in UTF-8, well-formed or not.
bool may_start_utf8(std::uint8_t byte)
{
    return byte >= 0xC0 && byte <= 0xF7;
}

constexpr std::uint8_t csi_8bit = 0x9B, ss3_8bit = 0x8F;

// What a read may leave for the next: nothing, or the start of one sequence (or character).
bool held_is_a_start(std::string_view held, const Options& options)
{
    if (held.empty()) return true;
    if (held.size() > longest_held) return false;
    const auto first = static_cast<std::uint8_t>(held[0]);
    return first == escape || first == csi_8bit || first == ss3_8bit ||
           (options.utf8 && may_start_utf8(first));
}

// Feeds the bytes in reads that end at the cuts, carrying what each read leaves to the next;
// the last read says no more will come. Checks every read on the way.
Codes decode_in_reads(std::string_view bytes, std::vector<std::size_t> cuts, const Options& options)
{
    cuts.push_back(bytes.size());
    Codes keys;
    std::string pending;
    Skipping skipping = Skipping::nothing;
    std::size_t from = 0;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const bool last = i + 1 == cuts.size();
        pending.append(bytes.substr(from, cuts[i] - from));
        from = cuts[i];
        const auto read = decode(pending, !last, options, skipping);
        skipping = read.skipping;
        std::size_t count = 0;
        check(count_keys(read.codes, count), "a 0 without its scan code in the same read", bytes);
        check(read.consumed <= pending.size(), "used more bytes than there were", bytes);
        pending.erase(0, read.consumed);
        check(held_is_a_start(pending, options), "held back what starts no sequence", bytes);
        keys.insert(keys.end(), read.codes.begin(), read.codes.end());
    }
    check(pending.empty(), "bytes left over when no more will come", bytes);
    check(skipping == Skipping::nothing, "still skipping when no more will come", bytes);
    return keys;
}

// Cut points, anywhere in bytes of that size, in order.
std::vector<std::size_t> fitted(const std::vector<std::size_t>& cuts, std::size_t size)
{
    std::vector<std::size_t> out;
    for (std::size_t cut : cuts)
        out.push_back(cut % (size + 1));
    std::sort(out.begin(), out.end());
    return out;
}

void check_any_bytes(std::string_view bytes, const std::vector<std::size_t>& cuts,
                     const Options& options)
{
    const auto whole = decode(bytes, false, options);
    check(whole.consumed == bytes.size(), "bytes left over when no more will come", bytes);
    std::size_t keys = 0;
    check(count_keys(whole.codes, keys), "a 0 without its scan code", bytes);
    check(keys <= bytes.size(), "more keys than bytes", bytes);
    check(decode_in_reads(bytes, cuts, options) == whole.codes,
          "the keys depend on how the bytes were cut into reads", bytes);
}

// --- A stream of known pieces -----------------------------------------------------------------

struct Sequence {
    std::string_view bytes;
    Codes codes;
};

// What terminals send for keys, and what the decoder drops as no key at all.
const Sequence sequences[] = {
    {"\x1b[A", {0, 72}},      // Up
    {"\x1bOB", {0, 80}},      // Down, application cursor mode
    {"\x1b[1;5D", {0, 115}},  // Ctrl+Left
    {"\x1b[1;2C", {0, 77}},   // Shift+Right: the PC has no code, so Right
    {"\x1b[H", {0, 71}},      // Home
    {"\x1b[4~", {0, 79}},     // End
    {"\x1b[2~", {0, 82}},     // Insert
    {"\x1b[3~", {0, 83}},     // Delete
    {"\x1b[6;5~", {0, 118}},  // Ctrl+PgDn
    {"\x1bOP", {0, 59}},      // F1
    {"\x1b[15~", {0, 63}},    // F5
    {"\x1b[24;3~", {0, 140}}, // Alt+F12
    {"\x1b[Z", {0, 15}},      // Shift+Tab
    {"\x1b[[A", {0, 59}},     // F1, Linux console
    {"\x1bn", {0, 49}},       // Alt+N
    {"\x1b"
     "1",
     {0, 120}},                           // Alt+1
    {"\x1bOq", {'1'}},                    // keypad 1, application mode
    {"\x1bOM", {13}},                     // keypad Enter, application mode
    {"\x1b!", {27, '!'}},                 // Escape, then a key that has no Alt code
    {"\x1b[I", {}},                       // focus in
    {"\x1b[12;40R", {}},                  // cursor position report
    {"\x1b[M !!", {}},                    // mouse report, oldest form
    {"\x1b[<0;10;5M", {}},                // mouse report, SGR form
    {"\x1bO2P", {0, 84}},                 // Shift+F1, SS3 with a modifier
    {"\x1bO1;2P", {0, 84}},               // Shift+F1, SS3 with 1 and a modifier
    {"\x1bO5D", {0, 115}},                // Ctrl+Left, SS3 with a modifier
    {"\x1b[49u", {'1'}},                  // a digit, kitty's keyboard protocol
    {"\x1b[13u", {13}},                   // Enter, kitty
    {"\x1b[27u", {27}},                   // Escape, kitty
    {"\x1b[97;5u", {1}},                  // Ctrl+A, kitty
    {"\x1b[110;3u", {0, 49}},             // Alt+N, kitty
    {"\x1b[97;1:3u", {}},                 // a key released, kitty
    {"\x1b[27;5;97~", {1}},               // Ctrl+A, xterm's modifyOtherKeys
    {"\x1b[27;2;13~", {13}},              // Shift+Enter, modifyOtherKeys
    {"\x1b[?1036;1$y", {}},               // a mode's report
    {"\x1b]11;rgb:1234/5678/9abc\a", {}}, // a colour reply
    {"\x1bP1$r0;1m\x1b\\", {}},           // a DCS reply
};

// The same in 8-bit form; an introducer, its first byte, is sent in the input's encoding.
const Sequence eight_bit_sequences[] = {
    {"\x9b"
     "A",
     {0, 72}}, // Up
    {"\x9b"
     "15~",
     {0, 63}}, // F5
    {"\x9b"
     "1;5D",
     {0, 115}},         // Ctrl+Left
    {"\x8fP", {0, 59}}, // F1
    {"\x8fq", {'1'}},   // keypad 1
    {"\x9bI", {}},      // focus in
    {"\x9b"
     "27;5;97~",
     {1}},        // Ctrl+A, modifyOtherKeys
    {"\x85", {}}, // NEL, a control by itself
    {"\x9c", {}}, // ST outside a string
    {"\x84", {}}, // IND
    {"\x8e", {}}, // SS2
};

std::string utf8(char32_t c)
{
    std::string out;
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

// The PC's code for a character beyond ASCII; '?' where it has none.
std::uint8_t pc_code(char32_t c)
{
    const int code = console::cp437::from_unicode(c);
    return code < 0 ? '?' : static_cast<std::uint8_t>(code);
}

struct Pieces {
    std::string bytes;
    Codes codes;
    void add(std::string_view more, const Codes& keys)
    {
        bytes += more;
        codes.insert(codes.end(), keys.begin(), keys.end());
    }
};

// An 8-bit control as the input sends it: the byte, or in UTF-8 its code point.
std::string eight_bit(std::uint8_t control, const Options& options)
{
    std::string bytes;
    if (options.utf8) bytes += '\xC2';
    bytes += static_cast<char>(control);
    return bytes;
}

// A sequence's introducer in 7 or 8 bits: ESC and the byte, or the control 0x40 above it.
std::string introducer(char seven_bit, bool eight, const Options& options)
{
    if (!eight) return std::string{'\x1b', seven_bit};
    return eight_bit(static_cast<std::uint8_t>(seven_bit + 0x40), options);
}

// A string's end: BEL, ESC \ or the 8-bit ST.
std::string string_end(FuzzedDataProvider& in, const Options& options)
{
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: return "\a";
    case 1: return "\x1b\\";
    default: return eight_bit(0x9C, options);
    }
}

// Inside a string: any byte but its ends, and in UTF-8 now and then a character holding the
// byte of the 8-bit ST.
void add_string_content(std::string& bytes, std::size_t length, FuzzedDataProvider& in,
                        const Options& options)
{
    for (std::size_t i = 0; i < length && in.remaining_bytes() > 0; ++i) {
        auto byte = in.ConsumeIntegral<std::uint8_t>();
        if (options.utf8 && byte == 0x9C) {
            bytes += "\xe2\x9c\x9c"; // U+271C
            continue;
        }
        if (byte == escape || byte == '\a' || byte == 0x9C) byte = 'x';
        bytes += static_cast<char>(byte);
    }
}

// A string of any length and content up to its terminator, or a control sequence of any
// length up to its final byte, each begun in 7 or 8 bits: no key whatever is inside.
void add_long_sequence(Pieces& p, FuzzedDataProvider& in, const Options& options)
{
    constexpr char starts[] = {']', 'P', '_', '^', 'X'};
    const auto length = in.ConsumeIntegralInRange<std::size_t>(0, 300);
    const bool eight = in.ConsumeBool();
    std::string bytes;
    if (in.ConsumeBool()) {
        bytes = introducer(starts[in.ConsumeIntegralInRange<std::size_t>(0, std::size(starts) - 1)],
                           eight, options);
        add_string_content(bytes, length, in, options);
        bytes += string_end(in, options);
    } else {
        bytes = introducer('[', eight, options);
        for (std::size_t i = 0; i < length && in.remaining_bytes() > 0; ++i)
            bytes += static_cast<char>(in.ConsumeIntegralInRange<int>(0x30, 0x3F)); // parameters
        // An intermediate ('$' after a number is rxvt's final), then the final.
        const auto intermediate = static_cast<char>(in.ConsumeIntegralInRange<int>(0x20, 0x2F));
        bytes += intermediate == '$' ? '!' : intermediate;
        bytes += static_cast<char>(in.ConsumeIntegralInRange<int>(0x40, 0x7E)); // final
    }
    p.add(bytes, {});
}

void add_typed(Pieces& p, std::uint8_t byte, const Options& options)
{
    const char b = static_cast<char>(byte);
    if (options.erase != 0 && byte == options.erase) {
        p.add({&b, 1}, {8});
    } else if (byte == 0) {
        p.add({&b, 1}, {0, 3});
    } else {
        p.add({&b, 1}, {byte});
    }
}

// A character beyond ASCII: in UTF-8 a well-formed character; in Latin-1 one byte.
void add_character(Pieces& p, FuzzedDataProvider& in, const Options& options)
{
    if (!options.utf8) {
        const char b = static_cast<char>(in.ConsumeIntegralInRange<int>(0xA0, 0xFF));
        p.add({&b, 1}, {pc_code(static_cast<unsigned char>(b))});
        return;
    }
    char32_t c = in.ConsumeIntegralInRange<char32_t>(0xA0, 0x10FFFF);
    if (c >= 0xD800 && c <= 0xDFFF) c -= 0x800; // no surrogates
    p.add(utf8(c), {pc_code(c)});
}

// A byte that can neither start nor continue a character in UTF-8, nor is an 8-bit control.
void add_stray(Pieces& p, FuzzedDataProvider& in, const Options& options)
{
    constexpr std::uint8_t strays[] = {0xA0, 0xBF, 0xC0, 0xC1, 0xF5, 0xFF};
    const auto byte = strays[in.ConsumeIntegralInRange<std::size_t>(0, std::size(strays) - 1)];
    const char b = static_cast<char>(byte);
    p.add({&b, 1}, {options.utf8 ? std::uint8_t{'?'} : pc_code(byte)});
}

Pieces build_pieces(FuzzedDataProvider& in, const Options& options)
{
    Pieces p;
    while (in.remaining_bytes() > 0) {
        const auto kind = in.ConsumeIntegralInRange<int>(0, 11);
        if (kind == 11) {
            // In UTF-8 as code points: a byte 0x80-0x9F after a broken character is part of it.
            const auto& sequence = eight_bit_sequences[in.ConsumeIntegralInRange<std::size_t>(
                0, std::size(eight_bit_sequences) - 1)];
            p.add(eight_bit(static_cast<std::uint8_t>(sequence.bytes[0]), options) +
                      std::string(sequence.bytes.substr(1)),
                  sequence.codes);
        } else if (kind == 10) {
            add_long_sequence(p, in, options);
        } else if (kind < 5) {
            auto byte = in.ConsumeIntegralInRange<std::uint8_t>(0, 0x7F);
            if (byte == escape) byte = 'x';
            add_typed(p, byte, options);
        } else if (kind < 7) {
            const auto& sequence =
                sequences[in.ConsumeIntegralInRange<std::size_t>(0, std::size(sequences) - 1)];
            p.add(sequence.bytes, sequence.codes);
        } else if (kind < 9) {
            add_character(p, in, options);
        } else {
            add_stray(p, in, options);
        }
    }
    return p;
}

void check_pieces(FuzzedDataProvider& in, const std::vector<std::size_t>& cuts,
                  const Options& options)
{
    Pieces p = build_pieces(in, options);
    const char lone_escape = escape;
    p.add({&lone_escape, 1}, {escape}); // with nothing after it, Escape is the key itself
    check(decode(p.bytes, false, options).codes == p.codes, "pieces decoded to other keys",
          p.bytes);
    check(decode_in_reads(p.bytes, fitted(cuts, p.bytes.size()), options) == p.codes,
          "pieces cut into reads decoded to other keys", p.bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    // Integers come from the end of the input, the bytes from its front.
    const auto setup = in.ConsumeIntegral<std::uint8_t>();
    constexpr std::uint8_t erase_characters[] = {127, 8, 0};
    Options options;
    options.erase = erase_characters[setup % 3];
    options.utf8 = (setup & 4) == 0;
    std::vector<std::size_t> cuts(in.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (auto& cut : cuts)
        cut = in.ConsumeIntegral<std::uint16_t>();

    const std::string bytes = in.ConsumeRemainingBytesAsString();
    check_any_bytes(bytes, fitted(cuts, bytes.size()), options);

    // The same bytes read again as the choice of pieces.
    FuzzedDataProvider again(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    check_pieces(again, cuts, options);
    return 0;
}
