// 1. The start by step: what the system's libraries cost it. The floor (the page written at
// once) is built again with the character set asked of the C library (setlocale, nl_langinfo),
// and again with the terminal's description asked of the terminal library too (setupterm,
// tigetstr, tigetflag): each step's cost is what it adds to the start to the complete page,
// measured in the same rounds as unitmenu itself. Besides, the floor built static, and the
// system calls each makes up to its page (strace).
#include <fstream>
#include <functional>
#include <sstream>

#include "measurements.h"
#include "steps.h"

namespace bench {

namespace {

using e2e::Options;
using e2e::Session;

// The floor's source, with `before` run ahead of the page's write.
std::string floor_source(std::string_view page, const std::string& includes = {},
                         const std::string& before = {})
{
    return "#include <unistd.h>\n" + includes +
           "static const char page[] = " + c_string_literal(page) +
           ";\n"
           "int main(void)\n{\n    char key;\n" +
           before +
           "    if (write(1, page, sizeof page - 1) < 0) return 1;\n"
           "    return read(0, &key, 1) < 0;\n}\n";
}

// The character set, as unitmenu asks for it.
const std::string locale_includes = "#include <langinfo.h>\n#include <locale.h>\n";
const std::string locale_step = "    setlocale(LC_CTYPE, \"\");\n"
                                "    if (!nl_langinfo(CODESET)) return 1;\n";
// The terminal's description, as unitmenu asks for it.
const std::string terminfo_includes =
    "#include <curses.h>\n#include <term.h>\n#include <stdlib.h>\n";
const std::string terminfo_step =
    "    int found;\n"
    "    if (setupterm(getenv(\"TERM\"), 1, &found) == OK) {\n"
    "        if (!tigetstr(\"cup\") || tigetflag(\"bce\") < 0) return 1;\n"
    "        del_curterm(cur_term);\n"
    "    }\n";

// How the terminal library is linked: as pkg-config says, else ncurses.
std::string terminal_library_flags()
{
    const auto [flags, status] = output_of("pkg-config --cflags --libs tinfo");
    return status == 0 ? trimmed(flags) : "-lncurses";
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

// The system calls of the program's own thread up to its page: to the last write before it
// first waits for input (select, poll, or a read of the terminal). Zero when strace is missing.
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
        if (call.starts_with("poll(") || call.starts_with("ppoll(") ||
            call.starts_with("select(") || call.starts_with("pselect6(") ||
            call.starts_with("read(0,"))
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
    struct Step {
        std::string what;
        Options options;
        std::string key_to_end;
        std::vector<double> times;
    };
    Options floor, with_locale, with_terminfo, static_floor, own;
    floor.program = build_c(dir, "floor-dynamic", floor_source(first_paint));
    with_locale.program =
        build_c(dir, "floor-locale", floor_source(first_paint, locale_includes, locale_step));
    with_terminfo.program = build_c(
        dir, "floor-terminfo",
        floor_source(first_paint, locale_includes + terminfo_includes, locale_step + terminfo_step),
        terminal_library_flags());
    static_floor.program = build_c(dir, "floor-static", floor_source(first_paint), "-static");
    std::vector<Step> steps{
        {"the floor: the page written at once", floor, "x", {}},
        {"+ the character set: setlocale(LC_CTYPE, \"\"), nl_langinfo(CODESET)",
         with_locale,
         "x",
         {}},
        {"+ the terminal's description: setupterm, tigetstr, tigetflag (libtinfo loaded)",
         with_terminfo,
         "x",
         {}},
        {"+ the rest of unitmenu: its modes, signals, key input, renderer and C++ runtime",
         own,
         "4",
         {}},
        {"", static_floor, "x", {}},
    };
    // One of each a round, the order turned by one each round: the first start after another
    // program has ended runs slower here, and that must fall on all alike.
    const int kinds = static_cast<int>(steps.size());
    for (int run = 0; run < settings.start_runs; ++run)
        for (int i = 0; i < kinds; ++i) {
            Step& step = steps[static_cast<std::size_t>((run + i) % kinds)];
            step.times.push_back(run_to_page(step.options, step.key_to_end));
        }
    const std::string runs = " (median of " + std::to_string(settings.start_runs) + ")";
    const double floor_us = median(steps[0].times);
    double before = 0;
    for (const Step& step : steps) {
        if (step.what.empty()) continue;
        const double total = median(step.times);
        const std::string added = before == 0 ? "" : signed_fixed(total - before, 0) + " µs";
        table.add({"1. start, by step: " + step.what + runs, fixed(total, 0) + " µs", added,
                   fixed(total / floor_us, 2) + "× the floor", "", ""});
        before = total;
    }
    const double static_us = median(steps.back().times), own_us = median(steps[3].times);
    table.add({"1. start: the floor built static" + runs, fixed(static_us, 0) + " µs",
               "unitmenu: " + fixed(own_us, 0) + " µs", fixed(own_us / static_us, 2) + "× static",
               "", ""});
    const int own_calls = system_calls_to_page(dir, UNITMENU_BINARY, "unitmenu");
    if (own_calls > 0) {
        const int dynamic_calls = system_calls_to_page(dir, floor.program, "dynamic");
        const int static_calls = system_calls_to_page(dir, static_floor.program, "static");
        table.add({"1. start: system calls to the complete page (strace)",
                   std::to_string(own_calls),
                   "floor: dynamic " + std::to_string(dynamic_calls) + ", static " +
                       std::to_string(static_calls),
                   "", "", ""});
    } else {
        table.note("strace is not installed: the start's system calls were not counted.");
    }
}

} // namespace bench
