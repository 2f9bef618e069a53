// 1. The start by phase: where the time from fork to the complete page goes, from marks the
// program makes when UNITMENU_START_MARKS asks for them, beside the floor built as a dynamic
// and as a static program; and the system calls each makes up to its page (strace).
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "measurements.h"
#include "steps.h"

namespace bench {

namespace {

using e2e::Options;
using e2e::Session;

// The phases, each named by the mark that ends it (console/terminal/terminal.cpp), with what
// the program does in it; the last ends at the page's last byte.
struct Phase {
    const char* mark;
    const char* what;
};
constexpr Phase phases[] = {
    {"entered", "exec, the dynamic loader, the C library and static initialisers"},
    {"locale", "the locale's character set (UTF-8 or not)"},
    {"terminfo", "the terminal's terminfo entry, and what it makes of the terminal"},
    {"tty", "the timer, the terminal's modes read and its descriptor for writing, the keys"},
    {"signals", "signals: the blocked set, two signalfds, the fault handlers"},
    {"modes", "foreground, raw mode, size, the modes written"},
    {"", "the page drawn and written, to its last byte at the terminal"},
};

std::string floor_source(std::string_view page)
{
    return "#include <unistd.h>\n"
           "static const char page[] = " +
           c_string_literal(page) +
           ";\n"
           "int main(void)\n{\n    char key;\n"
           "    if (write(1, page, sizeof page - 1) < 0) return 1;\n"
           "    return read(0, &key, 1) < 0;\n}\n";
}

// Fork to the page's last byte, in microseconds; the session ended as its program ends.
double run_to_page(const Options& options, const std::string& key_to_end)
{
    Session s(options);
    expect(s.wait_until([&] { return shows(s, pages::main_menu); }, 5s), "the page", s);
    settle(s);
    const double total = us(s.chunks().back().at - s.started());
    s.send(key_to_end);
    s.wait_exit(5s);
    return total;
}

// One marked start of unitmenu: each phase's microseconds, in the order of `phases`; empty
// when the marks did not come.
std::vector<double> marked_run(const std::string& dir, int run)
{
    const std::string file = dir + "/marks." + std::to_string(run);
    Options options;
    options.env = {{"UNITMENU_START_MARKS", file}};
    Session s(options);
    expect(s.wait_until([&] { return shows(s, pages::main_menu); }, 5s), "the main menu", s);
    settle(s);
    const auto started = s.started().time_since_epoch();
    const auto page = s.chunks().back().at.time_since_epoch();
    s.send("4");
    if (s.wait_exit(5s) != 0) return {};
    std::map<std::string, long long> at;
    std::ifstream in(file);
    std::string name;
    long long ns;
    while (in >> name >> ns)
        at[name] = ns;
    std::vector<double> durations;
    long long before = std::chrono::duration_cast<std::chrono::nanoseconds>(started).count();
    for (const Phase& phase : phases) {
        const long long end =
            *phase.mark ? (at.count(phase.mark) ? at[phase.mark] : -1)
                        : std::chrono::duration_cast<std::chrono::nanoseconds>(page).count();
        if (end < 0) return {};
        durations.push_back(static_cast<double>(end - before) / 1000.0);
        before = end;
    }
    return durations;
}

// The system calls of the program's own thread up to its page: to the last write before it
// first waits for input (poll, or a read of the terminal). Zero when strace is missing.
int system_calls_to_page(const std::string& dir, const std::string& program,
                         const std::string& name)
{
    const std::string strace = binary_path("strace");
    if (strace.empty()) return 0;
    const std::string file = dir + "/strace." + name;
    Options options;
    options.program = strace;
    options.args = {"-f", "-o", file, program};
    {
        Session s(options);
        if (!s.wait_until([&] { return shows(s, pages::main_menu); }, 10s)) return 0;
        settle(s);
        s.send("4");
        s.wait_exit(5s);
    }
    std::ifstream in(file);
    std::string line, main_pid;
    int count = 0, to_last_write = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string pid, call;
        fields >> pid >> call;
        if (main_pid.empty()) main_pid = pid;
        if (pid != main_pid || call.starts_with("<...") || call.starts_with("+++") ||
            call.starts_with("---"))
            continue;
        if (call.starts_with("poll(") || call.starts_with("ppoll(") || call.starts_with("read(0,"))
            break;
        ++count;
        if (call.starts_with("write(")) to_last_write = count;
    }
    return to_last_write;
}

} // namespace

void measure_start_phases(const Settings& settings, const std::string& dir,
                          const std::string& first_paint, Table& table)
{
    Options dynamic_floor, static_floor;
    dynamic_floor.program = build_c(dir, "floor-dynamic", floor_source(first_paint));
    static_floor.program = build_c(dir, "floor-static", floor_source(first_paint), "-static");

    std::vector<std::vector<double>> by_phase(std::size(phases));
    std::vector<double> totals, unmarked_totals, dynamic_totals, static_totals;
    // One of each a round, the order turned by one each round: the first start after another
    // program has ended runs slower here, and that must fall on all four alike.
    const std::function<void(int)> steps[] = {
        [&](int) { unmarked_totals.push_back(run_to_page({}, "4")); },
        [&](int run) {
            const std::vector<double> durations = marked_run(dir, run);
            if (durations.size() != std::size(phases)) return;
            double total = 0;
            for (std::size_t i = 0; i < durations.size(); ++i) {
                by_phase[i].push_back(durations[i]);
                total += durations[i];
            }
            totals.push_back(total);
        },
        [&](int) { dynamic_totals.push_back(run_to_page(dynamic_floor, "x")); },
        [&](int) { static_totals.push_back(run_to_page(static_floor, "x")); },
    };
    const int kinds = static_cast<int>(std::size(steps));
    for (int run = 0; run < settings.start_runs; ++run)
        for (int i = 0; i < kinds; ++i)
            steps[(run + i) % kinds](run);
    if (totals.empty()) {
        table.note("The start's phases could not be measured: no marks came from unitmenu.");
        return;
    }
    const double floor_dynamic = median(dynamic_totals), floor_static = median(static_totals);
    const std::string runs = " (median of " + std::to_string(totals.size()) + ")";
    for (std::size_t i = 0; i < std::size(phases); ++i) {
        const std::string beside = i == 0 ? "floor, all of its start to the page: dynamic " +
                                                fixed(floor_dynamic, 0) + " µs, static " +
                                                fixed(floor_static, 0) + " µs"
                                          : "";
        table.add({"1. start, by phase: " + std::string(phases[i].what) + runs,
                   fixed(median(by_phase[i]), 0) + " µs", beside, "", "", ""});
    }
    const double unmarked = median(unmarked_totals);
    table.add({"1. start, by phase: all, with the marks" + runs, fixed(median(totals), 0) + " µs",
               "without the marks, in the same rounds: " + fixed(unmarked, 0) + " µs", "", "", ""});
    table.add({"1. start, without the marks, beside the floor built both ways" + runs,
               fixed(unmarked, 0) + " µs",
               "floor: dynamic " + fixed(floor_dynamic, 0) + " µs, static " +
                   fixed(floor_static, 0) + " µs",
               fixed(unmarked / floor_dynamic, 2) + "× dynamic, " +
                   fixed(unmarked / floor_static, 2) + "× static",
               "", ""});
    const int own = system_calls_to_page(dir, UNITMENU_BINARY, "unitmenu");
    if (own > 0) {
        const int dynamic_calls = system_calls_to_page(dir, dynamic_floor.program, "dynamic");
        const int static_calls = system_calls_to_page(dir, static_floor.program, "static");
        table.add({"1. start: system calls to the complete page (strace)", std::to_string(own),
                   "floor: dynamic " + std::to_string(dynamic_calls) + ", static " +
                       std::to_string(static_calls),
                   "", "", ""});
    } else {
        table.note("strace is not installed: the start's system calls were not counted.");
    }
}

} // namespace bench
