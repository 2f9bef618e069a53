// Reading a number the way the entry lets it be typed: an optional '-', digits, at most one '.'.
// The point is '.' whatever the locale, so the C library's strtod, which follows LC_NUMERIC, is
// never used as such: glibc's strtod_l in the C locale, elsewhere std::from_chars, give the
// correctly rounded value of any length of digits.
#include "console/console.h"

// Before any test of __GLIBC__: the C library's headers are what define it.
#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <system_error>

namespace console {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The longest leading part of the form [-]digits[.digits] with at least one digit; its end and
// whether its whole part holds a nonzero digit (which tells overflow from underflow).
struct Number {
    const char* end = nullptr;
    bool has_digit = false;
    bool whole_part_nonzero = false;
};

Number match(const char* text)
{
    Number n;
    const char* p = text;
    if (*p == '-') ++p;
    for (; is_digit(*p); ++p) {
        n.has_digit = true;
        if (*p != '0') n.whole_part_nonzero = true;
    }
    if (*p == '.') {
        ++p;
        for (; is_digit(*p); ++p)
            n.has_digit = true;
    }
    n.end = p;
    return n;
}

// The correctly rounded value of the matched text; false where it is out of a double's range.
bool convert(const char* text, const char* end, double& value)
{
#if defined(__cpp_lib_to_chars) && !defined(__GLIBC__)
    return std::from_chars(text, end, value, std::chars_format::fixed).ec !=
           std::errc::result_out_of_range;
#else
    // The matched text alone: strtod would read on into an exponent or a hex number.
    const std::string matched(text, end);
#if defined(__GLIBC__)
    // Not from_chars: the C++ library linked in brings libm with it for that (rounding
    // modes), one more shared library for every start to load. In the C locale, '.' is the
    // point.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    value = ::strtod_l(matched.c_str(), nullptr, c_locale);
#else
    // A C++ library without the floating-point from_chars (emscripten's, for the browser): its
    // C library's strtod, whose point is always '.'.
    value = std::strtod(matched.c_str(), nullptr);
#endif
    // Out of range, strtod has already given what the reading must: infinity for too large,
    // and for too small the nearest subnormal or zero (it sets ERANGE for both).
    return true;
#endif
}

} // namespace

double strtod(const char* text, char** end)
{
    const bool negative = *text == '-';
    const Number n = match(text);
    const char* used = n.has_digit ? n.end : text;
    if (end != nullptr) *end = const_cast<char*>(used);
    if (!n.has_digit) return negative ? -0.0 : 0.0;

    double value = 0;
    if (!convert(text, n.end, value)) {
        // Too large for a double gives infinity, as C's strtod does; too small gives zero.
        const double magnitude = n.whole_part_nonzero ? HUGE_VAL : 0.0;
        return negative ? -magnitude : magnitude;
    }
    return value;
}

} // namespace console
