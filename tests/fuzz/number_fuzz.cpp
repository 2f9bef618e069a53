// The number reading against any text of digits, '.' and '-' (with now and then a character that
// ends a number): its value and its end agree bit for bit, the sign of zero included, with a
// reading written out plainly from the rule: the longest leading part that is an optional '-'
// then digits with at most one '.', with at least one digit; none gives zero, negative zero
// when the text begins with '-'. The C library converts the part, in the "C" locale.
#include "console/console.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The length of the leading part that reads as a number; 0 when there is none.
std::size_t number_length(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    bool digit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    return digit ? i : 0;
}

double reference_value(const std::string& text, std::size_t length)
{
    if (length == 0) return !text.empty() && text[0] == '-' ? -0.0 : 0.0;
    const std::string number = text.substr(0, length);
    return std::strtod(number.c_str(), nullptr);
}

// Mostly the characters an entry takes, which stand for themselves (so that a seed reads as
// what it tests); a few others that must end the reading.
char character(std::uint8_t byte)
{
    constexpr std::string_view taken = "0123456789.-";
    constexpr std::string_view others = "+eE, x";
    const char c = static_cast<char>(byte);
    if (taken.find(c) != std::string_view::npos) return c;
    if (byte < 240) return taken[byte % taken.size()];
    return others[byte % others.size()];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text += character(data[i]);

    char* end = nullptr;
    const double value = console::strtod(text.c_str(), &end);
    const std::size_t length = number_length(text);
    const double expected = reference_value(text, length);

    if (std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(expected) ||
        end != text.c_str() + length) {
        std::fprintf(stderr, "\"%s\": read %a ending at %td, expected %a ending at %zu\n",
                     text.c_str(), value, end - text.c_str(), expected, length);
        std::abort();
    }
    return 0;
}
