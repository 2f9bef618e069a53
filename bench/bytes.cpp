// 2. Bytes to the terminal: what the program sends for a paint and two repaints, beside the
// smallest encoding of the same change, checked by playing it into an emulator. Measured in
// both colour forms: the terminal's sixteen (COLORTERM unset) and the PC's palette as 24-bit
// colours (COLORTERM=truecolor), whose SGR sequences are longer for both sides; and on 80x25
// and on 80x24, where the terminal shows the page without its blank top row.
#include <iostream>
#include <regex>

#include "measurements.h"
#include "replay.h"
#include "smallest_encoding.h"
#include "steps.h"

namespace bench {

namespace {

using e2e::Session;
using pages::main_menu;
using pages::temperature_menu;

// The smallest encoding of the change from the first `from` bytes of a log to the first `to`,
// checked by playing it into an emulator; `from` 0: nothing known of the terminal.
struct Smallest {
    std::string encoding;
    bool verified;
};

// Bytes as C would write them, for reading the encodings side by side.
std::string escaped(std::string_view bytes)
{
    std::string s;
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        s += c == 0x1b                 ? std::string("\\e")
             : (c >= 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c))
                                       : hex;
    }
    return s;
}

Smallest smallest_change(const std::string& log, std::size_t from, std::size_t to, int rows = 25)
{
    const bench::Snapshot after = bench::screen_after(log, to, 80, rows);
    std::string encoding;
    bench::Replay check(80, rows);
    if (from == 0) {
        encoding = bench::smallest_encoding(nullptr, after);
    } else {
        const bench::Snapshot before = bench::screen_after(log, from, 80, rows);
        encoding = bench::smallest_encoding(&before, after);
        check.feed(std::string_view(log).substr(0, from));
    }
    check.feed(encoding);
    return {encoding, bench::same_screen(check.snapshot(), after)};
}

// The modes the program sets once at the start, not cells: the cursor shape, and xterm's
// mode that sends Alt as an ESC prefix (saved, then set).
std::size_t start_mode_bytes(const std::string& paint)
{
    static const std::regex modes("\x1b\\[[0-9]* q|\x1b\\[\\?1036[sh]");
    std::size_t bytes = 0;
    for (auto m = std::sregex_iterator(paint.begin(), paint.end(), modes);
         m != std::sregex_iterator(); ++m)
        bytes += static_cast<std::size_t>(m->length(0));
    return bytes;
}

void add_bytes_row(const Settings& settings, Table& table, const std::string& what,
                   std::string_view sent, const Smallest& smallest, std::size_t extra_smallest = 0,
                   bool has_target = true)
{
    if (settings.verbose)
        std::cerr << what << "\n  sent:     " << escaped(sent)
                  << "\n  smallest: " << escaped(smallest.encoding) << "\n";
    const std::size_t least = smallest.encoding.size() + extra_smallest;
    const double ratio = static_cast<double>(sent.size()) / static_cast<double>(least);
    table.add(
        {what, std::to_string(sent.size()) + " B",
         "smallest " + std::to_string(least) + " B" + (smallest.verified ? "" : " (unchecked)"),
         fixed(ratio, 2) + "×", has_target ? "≤ 1.10×" : "(peer, for comparison)",
         has_target ? verdict(ratio <= 1.10, percent_over(ratio, 1.10)) : ""});
}

struct ColourForm {
    const char* name;
    const char* colorterm; // nullptr: not set
};
constexpr ColourForm colour_forms[] = {{"16 colours", nullptr}, {"24-bit", "truecolor"}};

void measure_bytes_in(const Settings& settings, const ColourForm& form, int rows, Table& table)
{
    e2e::Options options;
    options.rows = rows;
    if (form.colorterm) options.env = {{"COLORTERM", form.colorterm}};
    Session s(options);
    wait_for(s, main_menu, "the main menu");
    settle(s);
    const std::size_t painted = s.raw().size();

    s.send("x");
    expect(s.wait_until([&] { return shows_notice(s); }, 5s), "the invalid-choice notice", s);
    settle(s);
    const std::size_t noticed = s.raw().size();
    wait_for(s, main_menu, "the main menu after the notice");
    settle(s);
    const std::size_t repainted = s.raw().size();

    s.send("1");
    wait_for(s, temperature_menu, "the temperature menu");
    settle(s);
    s.send("1");
    wait_for(s, pages::celsius_entry, "the Celsius prompt");
    s.send("100");
    s.press(e2e::Key::Enter);
    const pages::Text& result = pages::celsius_result_of_100;
    expect(s.wait_for_text(result.row, result.col, result.text, 5s), "the result", s);
    settle(s);
    const std::size_t converted = s.raw().size();
    wait_for(s, temperature_menu, "the temperature menu after the result");
    settle(s);
    const std::size_t returned = s.raw().size();

    const std::string& log = s.raw();
    const std::string paint = log.substr(0, painted);
    auto part = [&](std::size_t from, std::size_t to) {
        return std::string_view(log).substr(from, to - from);
    };
    const std::string in =
        std::string(" (") + form.name + (rows == 25 ? "" : ", 80x" + std::to_string(rows)) + ")";
    add_bytes_row(settings, table, "2. bytes: first paint of the main menu" + in, paint,
                  smallest_change(log, 0, painted, rows), start_mode_bytes(paint));
    add_bytes_row(settings, table, "2. bytes: main menu repaint after an invalid choice" + in,
                  part(noticed, repainted), smallest_change(log, noticed, repainted, rows));
    add_bytes_row(settings, table, "2. bytes: conversion screen back to its menu" + in,
                  part(converted, returned), smallest_change(log, converted, returned, rows));
    if (form.colorterm == nullptr && rows == 25 && start_mode_bytes(paint) > 0)
        table.note("The smallest first paint counts the modes unitmenu sets at the start (cursor "
                   "shape, Alt as ESC: " +
                   std::to_string(start_mode_bytes(paint)) +
                   " B) besides the cells; dialog's counts the cells only.");
}

} // namespace

void measure_bytes(const Settings& settings, const StartFigures& start, Table& table)
{
    for (const int rows : {25, 24})
        for (const ColourForm& form : colour_forms)
            measure_bytes_in(settings, form, rows, table);
    if (!start.dialog_first_paint.empty()) {
        const std::string& d = start.dialog_first_paint;
        add_bytes_row(settings, table, "2. bytes: dialog's first paint", d,
                      smallest_change(d, 0, d.size()), 0, false);
    }
}

} // namespace bench
