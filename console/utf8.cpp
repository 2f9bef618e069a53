/*
 * Decodes one UTF-8 character from the front of a byte string, and encodes one onto the end of
 * another. Decoding finds the lead byte's row in a table, then checks the bytes that follow, the
 * second against that row's own range, taking six bits from each.
 */
#include "console/utf8.h"

#include <cstdint>

namespace console::utf8 {
namespace {

// The well-formed lead bytes, the length of their characters and the range of the byte after
// them; the narrower ranges shut out overlong forms, surrogates and beyond U+10FFFF.
struct Lead {
    std::uint8_t first, last;
    std::size_t length;
    std::uint8_t second_low, second_high;
};
constexpr Lead leads[] = {
    {0x00, 0x7F, 1, 0x80, 0xBF}, {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

const Lead* find_lead(std::uint8_t byte)
{
    for (const Lead& lead : leads) {
        if (byte >= lead.first && byte <= lead.last) return &lead;
    }
    return nullptr;
}

} // namespace

Character first(std::string_view bytes)
{
    using Status = Character::Status;
    const auto byte0 = static_cast<std::uint8_t>(bytes[0]);
    const Lead* lead = find_lead(byte0);
    if (!lead) return {};
    // The shift leaves the lead's payload bits: for length 3, 0x7F >> 3 is 0x0F, so 0xE2 gives 2.
    char32_t value = lead->length == 1 ? byte0 : byte0 & (0x7F >> lead->length);
    for (std::size_t i = 1; i < lead->length; ++i) {
        // Reached only once the earlier bytes have passed, so E2 82 alone is truncated but E2 41
        // is invalid.
        if (i == bytes.size()) return {Status::truncated, 0, 1};
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        const std::uint8_t low = i == 1 ? lead->second_low : 0x80;
        const std::uint8_t high = i == 1 ? lead->second_high : 0xBF;
        if (byte < low || byte > high) return {};
        value = (value << 6) | (byte & 0x3F);
    }
    return {Status::complete, value, lead->length};
}

void append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Three bytes hold 16 bits, so c must not exceed 0xFFFF: 0x20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace console::utf8
