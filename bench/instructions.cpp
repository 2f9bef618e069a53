// 6. Instructions: a scripted session under callgrind, twice, to watch from change to change.
#include <cmath>
#include <fstream>
#include <optional>

#include "measurements.h"
#include "steps.h"

namespace bench {

namespace {

using e2e::Options;
using e2e::Session;
using pages::distance_menu;
using pages::main_menu;
using pages::Page;
using pages::temperature_menu;

// A scripted session: three conversions and three invalid keys, each key once the previous
// answer is complete, so that every run does the same work.
std::optional<long long> callgrind_instructions(const std::string& dir, int run)
{
    const std::string valgrind = binary_path("valgrind");
    // The same empty result stands for a missing valgrind and for a failed session, so the caller
    // needs only one note for both.
    if (valgrind.empty()) return std::nullopt;
    // The run number keeps the two profiles apart, so the second run cannot read the first one's
    // total.
    const std::string out = dir + "/callgrind." + std::to_string(run) + ".out";
    Options options;
    options.program = valgrind;
    // Valgrind's own messages go to a log file; on the terminal they would disturb the pages the
    // waits look for.
    options.args = {"--tool=callgrind", "--callgrind-out-file=" + out,
                    "--log-file=" + dir + "/valgrind.log", UNITMENU_BINARY};
    Session s(options);
    auto convert = [&](const char* value, const Page& menu) {
        s.send(value);
        s.press(e2e::Key::Enter);
        wait_for(s, menu, "the menu after a conversion", 10s);
    };
    // The notice must be seen first: the menu is already on the screen when the key is sent, so
    // waiting for the menu alone could succeed at once.
    auto invalid = [&](const char* key, const Page& menu) {
        s.send(key);
        expect(s.wait_until([&] { return shows_notice(s); }, 10s), "the notice", s);
        wait_for(s, menu, "the menu after the notice", 10s);
    };
    auto choose = [&](const char* key, const Page& next) {
        s.send(key);
        wait_for(s, next, "the next menu", 10s);
    };
    wait_for(s, main_menu, "the main menu under valgrind", 30s);
    invalid("x", main_menu);
    choose("1", temperature_menu);
    s.send("1");
    wait_for(s, pages::celsius_entry, "the Celsius prompt", 10s);
    convert("100", temperature_menu);
    s.send("2");
    wait_for(s, pages::fahrenheit_entry, "the Fahrenheit prompt", 10s);
    s.send("e"); // refused in the entry, with the alert
    // No new page marks the end of this alert, so the script waits for the output to fall quiet
    // before typing the number into the same entry.
    s.wait_quiet(800ms, 5s);
    convert("212", temperature_menu);
    invalid("5", temperature_menu);
    choose("3", main_menu);
    choose("3", distance_menu);
    s.send("1");
    wait_for(s, pages::kilometre_entry, "the kilometre prompt", 10s);
    convert("1000", distance_menu);
    choose("3", main_menu);
    s.send("4");
    // Callgrind writes its totals as the program ends, so the file is read only after a clean
    // exit.
    if (s.wait_exit(30s) != 0) return std::nullopt;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // The number starts after the 9 characters of the label, or the 8 of "totals: " below;
        // "summary: 1234567" gives 1234567.
        if (line.rfind("summary: ", 0) == 0) return std::stoll(line.substr(9));
        if (line.rfind("totals: ", 0) == 0) return std::stoll(line.substr(8));
    }
    return std::nullopt;
}
} // namespace

void measure_instructions(const std::string& dir, Table& table)
{
    const auto first = callgrind_instructions(dir, 1);
    const auto second = callgrind_instructions(dir, 2);
    if (!first || !second) {
        table.note("Instructions: valgrind is missing or the session under it failed; left out.");
        return;
    }
    // Relative to the first run: 2000000 and 2001000 instructions give 0.050 % apart.
    const double spread =
        100.0 * std::abs(static_cast<double>(*first - *second)) / static_cast<double>(*first);
    table.add({"6. instructions of a scripted session (callgrind Ir)", std::to_string(*first),
               "second run " + std::to_string(*second), fixed(spread, 3) + " % apart",
               "(to watch from change to change)", ""});
}

} // namespace bench
