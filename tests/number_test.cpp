// Reading the entered text as a number: the leading part that forms one, signed zeros, long
// digit runs, and '.' as the point whatever the locale.
#include "console/console.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace {

struct Case {
    std::string text;
    double value;
    std::size_t end; // characters used
};

const double inf = std::numeric_limits<double>::infinity();
const std::string many_nines(400, '9');
const std::string many_zeros(3000, '0');

const Case cases[] = {
    {"", 0.0, 0},
    {".", 0.0, 0},
    {"-", -0.0, 0},
    {"-.", -0.0, 0},
    {"--5", -0.0, 0}, // no digit follows the first sign
    {"-.5", -0.5, 3},
    {"5.", 5.0, 2},
    {".5", 0.5, 2},
    {"1.2.3", 1.2, 3},
    {"12-3", 12.0, 2},
    {"007", 7.0, 3},
    {"100", 100.0, 3},
    {"98.6", 98.6, 4},
    {"0.0004", 0.0004, 6},
    {"-40", -40.0, 3},
    {"-0", -0.0, 2},
    {"0", 0.0, 1},
    {"1000", 1000.0, 4},
    // Nothing but the entry's own forms: no blank, '+', exponent, hex, inf or nan.
    {" 5", 0.0, 0},
    {"+5", 0.0, 0},
    {"1e5", 1.0, 1},
    {"0x10", 0.0, 1},
    {"inf", 0.0, 0},
    {"-nan", -0.0, 0},
    {"2,5", 2.0, 1},
    // Long runs of digits: correctly rounded, or infinite/zero beyond the range of a double.
    {"123456789012345678901234567890", 123456789012345678901234567890.0, 30},
    {"9007199254740993", 9007199254740992.0, 16},                       // halfway: to even
    {"9007199254740993." + many_zeros + "1", 9007199254740994.0, 3018}, // just above halfway
    {"0.1" + many_zeros + "1x", 0.1, 3004},
    {many_nines, inf, 400},
    {"-" + many_nines + ".5", -inf, 403},
    {"0." + many_zeros + "1", 0.0, 3003},
    {"-0." + many_zeros + "1", -0.0, 3004},
    // Below the smallest normal double: the nearest subnormal, not zero.
    {"0." + std::string(307, '0') + "8", 8e-308, 310},
    {"-0." + std::string(320, '0') + "5", -5e-321, 324},
};

} // namespace

TEST(Number, ReadsTheLeadingNumber)
{
    for (const auto& c : cases) {
        // Built by append: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
        std::string shown = "\"";
        shown.append(c.text, 0, 40).append(c.text.size() > 40 ? "...\"" : "\"");
        SCOPED_TRACE(shown);
        char* end = nullptr;
        const double value = console::strtod(c.text.c_str(), &end);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << "sign of " << value;
        EXPECT_EQ(static_cast<std::size_t>(end - c.text.c_str()), c.end);
        EXPECT_EQ(console::strtod(c.text.c_str(), nullptr), c.value) << "without an end pointer";
    }
}

TEST(Number, PointIsDotUnderACommaLocale)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    char* end = nullptr;
    const char text[] = "98.6";
    const double value = console::strtod(text, &end);
    const char comma[] = "98,6";
    char* comma_end = nullptr;
    const double comma_value = console::strtod(comma, &comma_end);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(value, 98.6);
    EXPECT_EQ(end, text + 4);
    EXPECT_EQ(comma_value, 98.0);
    EXPECT_EQ(comma_end, comma + 2);
}
