#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace console::cp437 {
namespace {

// What the PC draws for each code. The display adapter draws pictures for the control codes
// 1-31 and 127; 0 shows blank.
constexpr char32_t glyphs[] = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"       // 0x00
                              U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"       // 0x10
                              U" !\"#$%&'()*+,-./"      // 0x20
                              U"0123456789:;<=>?"       // 0x30
                              U"@ABCDEFGHIJKLMNO"       // 0x40
                              U"PQRSTUVWXYZ[\\]^_"      // 0x50
                              U"`abcdefghijklmno"       // 0x60
                              U"pqrstuvwxyz{|}~⌂"       // 0x70
                              U"ÇüéâäàåçêëèïîìÄÅ"       // 0x80
                              U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"       // 0x90
                              U"áíóúñÑªº¿⌐¬½¼¡«»"       // 0xA0
                              U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"       // 0xB0
                              U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"       // 0xC0
                              U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"       // 0xD0
                              U"αßΓπΣσµτΦΘΩδ∞φε∩"       // 0xE0
                              U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"; // 0xF0
static_assert(std::size(glyphs) == 256 + 1);

// What stands in for each code where the terminal cannot show the glyph: lines become the
// nearest of + - | =, shades and blocks #, accented letters their base letter.
constexpr char standins[] = " oo*****#o#*****"  // 0x00
                            "><|!PS-|^v><L-^v"  // 0x10
                            " !\"#$%&'()*+,-./" // 0x20
                            "0123456789:;<=>?"  // 0x30
                            "@ABCDEFGHIJKLMNO"  // 0x40
                            "PQRSTUVWXYZ[\\]^_" // 0x50
                            "`abcdefghijklmno"  // 0x60
                            "pqrstuvwxyz{|}~^"  // 0x70
                            "CueaaaaceeeiiiAA"  // 0x80
                            "EaAooouuyOUcLYPf"  // 0x90
                            "aiounNao?--%%!<>"  // 0xA0
                            "###|++++++|+++++"  // 0xB0
                            "++++-++++++++=++"  // 0xC0
                            "+++++++++++#####"  // 0xD0
                            "aBGpSsutFOOd8fen"  // 0xE0
                            "=+><||/~o..vn2# "; // 0xF0
static_assert(sizeof standins == 256 + 1);

struct Entry {
    char32_t character;
    std::uint8_t code;
};

// Characters that look the same as a PC glyph and that people type for it: the Greek letters
// that ß and µ are drawn as, the ohm sign, the set signs that φ and ε are often taken for.
constexpr Entry aliases[] = {
    {U'β', 0xE1}, {U'μ', 0xE6}, {U'Ω', 0xEA}, {U'∅', 0xED}, {U'∈', 0xEE},
};

constexpr bool less_character(const Entry& a, const Entry& b)
{
    return a.character < b.character;
}

// Every glyph beyond ASCII with its code, and the aliases, sorted for a binary search.
constexpr std::size_t non_ascii_glyphs = 31 + 129; // 1-31 and 127-255
using Index = std::array<Entry, non_ascii_glyphs + std::size(aliases)>;

constexpr Index build_index()
{
    Index index{};
    std::size_t n = 0;
    for (std::size_t code = 0; code < 256; ++code) {
        if (glyphs[code] >= 0x80) index[n++] = {glyphs[code], static_cast<std::uint8_t>(code)};
    }
    for (const Entry& alias : aliases)
        index[n++] = alias;
    std::sort(index.begin(), index.end(), less_character);
    return index;
}

constexpr Index sorted_index = build_index();

} // namespace

char32_t to_unicode(std::uint8_t code)
{
    return glyphs[code];
}

int from_unicode(char32_t character)
{
    if (character < 0x80) return static_cast<int>(character);
    auto found = std::lower_bound(sorted_index.begin(), sorted_index.end(), Entry{character, 0},
                                  less_character);
    if (found == sorted_index.end() || found->character != character) return -1;
    return found->code;
}

char ascii_standin(std::uint8_t code)
{
    return standins[code];
}

std::uint8_t typed_code(char32_t character)
{
    const int code = from_unicode(character);
    return code < 0 ? '?' : static_cast<std::uint8_t>(code);
}

namespace {

// The codes whose glyphs Unicode gives East Asian width A (ambiguous), by ranges: box
// drawing, blocks, most pictures of 1-31, Greek and mathematical signs, many accented letters.
struct CodeRange {
    std::uint8_t first, last;
};
constexpr CodeRange ambiguous_codes[] = {
    {3, 3},     {5, 7},     {9, 9},     {11, 13},   {18, 18},   {20, 21},   {24, 31},   {129, 130},
    {133, 133}, {136, 136}, {138, 138}, {141, 141}, {145, 146}, {149, 149}, {151, 151}, {160, 163},
    {166, 168}, {171, 173}, {177, 221}, {223, 229}, {231, 243}, {246, 248}, {250, 254},
};

} // namespace

bool ambiguous_width(std::uint8_t code)
{
    // std::any_of rather than the ranges form, which the browser build's C++ library lacks.
    return std::any_of(std::begin(ambiguous_codes), std::end(ambiguous_codes),
                       [code](const CodeRange& r) { return code >= r.first && code <= r.last; });
}

} // namespace console::cp437
