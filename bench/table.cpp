/*
 * Turns raw durations and samples into the text of the benchmark's table. The sums work on their
 * own copies of the samples, and the formatting helpers make the strings that callers put into
 * rows. Table keeps rows and notes in the order they were added, and print measures every cell
 * before writing any, since a column is as wide as its widest cell.
 */
#include "table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace bench {

using e2e::Duration;

namespace {

std::size_t display_width(const std::string& s)
{
    // UTF-8 continuation bytes are skipped, so "≤ 1.15×" counts as 7 columns although it has 10
    // bytes; padding by bytes would push the bars out of line.
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::array<const std::string*, 6> cells(const Row& r)
{
    // The pointers refer into the row, which must outlive them. This order is the column order for
    // header and rows alike.
    return {&r.measurement, &r.unitmenu, &r.beside, &r.figure, &r.target, &r.verdict};
}

} // namespace

double ms(Duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double us(Duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value below which `p` of the samples fall (nearest rank).
double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // With 10 samples and p = 0.95 the rank is ceil(9.5) = 10, the largest sample; the clamp makes
    // p = 0 give the smallest.
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

std::string fixed(double value, int decimals)
{
    char s[64];
    std::snprintf(s, sizeof s, "%.*f", decimals, value);
    return s;
}

std::string signed_fixed(double value, int decimals)
{
    // Appended rather than "+" + fixed(...): GCC 12 at -O3 warns wrongly (-Wrestrict) on that.
    std::string s = value >= 0 ? "+" : "";
    return s += fixed(value, decimals);
}

std::string percent_over(double value, double reference)
{
    // 1.2 against 1.15 gives "+4 %". The reference must not be zero.
    return signed_fixed(100.0 * (value / reference - 1.0), 0) + " %";
}
std::string verdict(bool met, const std::string& by)
{
    // The margin is ignored when the target is met, so callers may pass one that is then negative.
    return met ? "met" : "missed" + (by.empty() ? std::string{} : " by " + by);
}

void Table::print(std::ostream& out) const
{
    const Row header{"measurement", "unitmenu", "beside it", "figure", "target", "verdict"};
    std::vector<const Row*> all{&header};
    for (const Row& r : rows_)
        all.push_back(&r);
    std::array<std::size_t, 6> width{};
    for (const Row* r : all)
        for (std::size_t i = 0; i < 6; ++i)
            width[i] = std::max(width[i], display_width(*cells(*r)[i]));
    auto line = [&](const Row& r) {
        out << '|';
        for (std::size_t i = 0; i < 6; ++i) {
            const std::string& c = *cells(r)[i];
            out << ' ' << c << std::string(width[i] - display_width(c), ' ') << " |";
        }
        out << '\n';
    };
    line(header);
    out << '|';
    for (std::size_t i = 0; i < 6; ++i)
        out << std::string(width[i] + 2, '-') << '|';
    out << '\n';
    for (const Row& r : rows_)
        line(r);
    // The blank line ends the Markdown table, so the notes become a list of their own.
    if (!notes_.empty()) out << '\n';
    for (const auto& n : notes_)
        out << "- " << n << '\n';
}

} // namespace bench
