// 1. Start to page: exec to the last byte of the complete main menu.
#include <functional>

#include "measurements.h"
#include "steps.h"

namespace bench {

namespace {

using e2e::Options;
using e2e::Session;

// The floor of the start: writes the given bytes in one write() and waits for a key.
std::string build_start_floor(const std::string& dir, std::string_view page)
{
    return build_c(dir, "floor",
                   "#include <unistd.h>\n"
                   "static const char page[] = " +
                       c_string_literal(page) +
                       ";\n"
                       "int main(void)\n{\n    char key;\n"
                       "    if (write(1, page, sizeof page - 1) < 0) return 1;\n"
                       "    return read(0, &key, 1) < 0;\n}\n");
}

struct Contender {
    std::string name;
    Options options;
    std::function<bool(const Session&)> complete;
    std::vector<double> times;
    std::string first_paint; // of the last run
};

// Exec to the last byte of the complete page, in milliseconds.
double start_to_page(Contender& c)
{
    Session s(c.options);
    expect(s.wait_until([&] { return c.complete(s); }, 5s), c.name + " showing its page", s);
    settle(s);
    c.first_paint = s.raw();
    return ms(s.chunks().back().at - s.started());
}

} // namespace

StartFigures measure_start(const Settings& settings, const std::string& dir, Table& table)
{
    // The floor writes exactly what unitmenu writes up to its complete page.
    Contender unitmenu{
        "unitmenu", {}, [](const Session& s) { return shows(s, pages::main_menu); }, {}, {}};
    start_to_page(unitmenu);
    Contender floor{"floor", {}, unitmenu.complete, {}, {}};
    floor.options.program = build_start_floor(dir, unitmenu.first_paint);

    std::vector<Contender> contenders{unitmenu, floor};
    for (const char* peer : {"dialog", "whiptail"}) {
        const std::string path = binary_path(peer);
        if (path.empty()) {
            table.note(std::string(peer) + " is not installed: left out of the start figures.");
            continue;
        }
        Contender c{peer, {}, shows_peer_menu, {}, {}};
        c.options.program = path;
        c.options.args = peer_menu_args("Main Menu");
        contenders.push_back(c);
    }
    // One run of each in turn, so that a busy moment of the machine falls on all alike.
    for (int run = 0; run < settings.start_runs; ++run)
        for (auto& c : contenders)
            c.times.push_back(start_to_page(c));

    auto median_of = [&](const std::string& name) {
        for (auto& c : contenders)
            if (c.name == name) return median(c.times);
        return 0.0;
    };
    const double own = median_of("unitmenu"), base = median_of("floor");
    std::string peers;
    double fastest_peer = 0;
    std::string fastest_name;
    for (auto& c : contenders) {
        if (c.name == "unitmenu" || c.name == "floor") continue;
        peers += ", " + c.name + " " + fixed(median(c.times), 2) + " ms";
        if (fastest_peer == 0 || median(c.times) < fastest_peer) {
            fastest_peer = median(c.times);
            fastest_name = c.name;
        }
    }
    const std::string runs = " (median of " + std::to_string(settings.start_runs) + ")";
    table.add({"1. start to page: unitmenu / floor" + runs, fixed(own, 2) + " ms",
               "floor " + fixed(base, 2) + " ms", fixed(own / base, 2) + "×", "≤ 1.5×",
               verdict(own / base <= 1.5, percent_over(own / base, 1.5))});
    if (fastest_peer > 0) {
        table.add({"1. start to page: unitmenu / faster peer" + runs, fixed(own, 2) + " ms",
                   peers.substr(2), fixed(own / fastest_peer, 2) + "× " + fastest_name, "≤ 0.5×",
                   verdict(own / fastest_peer <= 0.5, percent_over(own / fastest_peer, 0.5))});
    }
    StartFigures figures{unitmenu.first_paint, {}};
    for (auto& c : contenders)
        if (c.name == "dialog") figures.dialog_first_paint = c.first_paint;
    return figures;
}

} // namespace bench
