// The Windows build under wine: its start to page beside a floor .exe that puts the same cells
// on the console at once (bench/windows/floor.cpp), one of each in turn, the median of each and
// their ratio (wine's own start is in both); how long the notice of a refused key and a
// conversion's result stay on the terminal; how soon a console window made smaller or larger
// shows the notice or the page; the alert's two tones as played. Run by scripts/windows
// --bench, which makes the wine prefix (WINEPREFIX). The tests hold these with wide margins;
// here are the figures.
//
//   windows_bench [--quick]
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "steps.h"
#include "table.h"
#include "wav.h"
#include "wine.h"

namespace {

using namespace std::chrono_literals;
using e2e::Session;

// Exec of wine to the last byte of the complete main menu, in milliseconds.
double start_to_page(const std::string& exe)
{
    Session s(e2e::under_wine(exe));
    bench::expect(s.wait_until(
                      [&] {
                          return bench::shows(s, pages::main_menu) &&
                                 s.cursor() == e2e::Position{pages::main_menu.cursor.col,
                                                             pages::main_menu.cursor.row};
                      },
                      10s),
                  exe + " showing the main menu", s);
    bench::settle(s);
    return bench::ms(s.chunks().back().at - s.started());
}

// The moment the screen first shows what is asked, from a moment before.
double ms_until(Session& s, const std::function<bool()>& shows, e2e::Clock::time_point from,
                const std::string& what)
{
    bench::expect(s.wait_until(shows, 10s), what, s);
    return bench::ms(e2e::Clock::now() - from);
}

// The notice of a refused key (700 ms on the PC) and the result of a conversion (2000 ms) as
// long as each stays on the terminal.
std::pair<double, double> stays()
{
    Session s(e2e::under_wine(UNITMENU_WINDOWS_EXE));
    bench::wait_for(s, pages::main_menu, "the main menu");
    s.send("5");
    bench::expect(s.wait_until([&] { return bench::shows_notice(s); }, 10s), "the notice", s);
    const auto notice = e2e::Clock::now();
    const double notice_ms = ms_until(
        s, [&] { return !bench::shows_notice(s); }, notice, "the notice gone");
    const std::string& result = pages::celsius_result_of_100.text;
    s.send("11100\r");
    bench::expect(s.wait_until([&] { return bench::shows_text_anywhere(s, result); }, 10s),
                  "the result", s);
    const auto shown = e2e::Clock::now();
    const double result_ms = ms_until(
        s, [&] { return !bench::shows_text_anywhere(s, result); }, shown, "the result gone");
    return {notice_ms, result_ms};
}

// A file's name as a Windows program under wine takes it: on drive Z:, the root.
std::string windows_path(const std::filesystem::path& path)
{
    std::string name = "Z:" + path.string();
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

// The console window made 60x20 and 80x25 again by window_sizer.exe in the same console: from
// the size set to the notice shown, and to the page shown again.
std::pair<double, double> resize_latency(const std::filesystem::path& dir)
{
    const auto file = dir / "size.txt";
    e2e::Options o = e2e::under_wine(UNITMENU_WINDOWS_EXE);
    o.args = {WINDOW_SIZER_EXE, windows_path(file), windows_path(UNITMENU_WINDOWS_EXE)};
    Session s(o);
    bench::wait_for(s, pages::main_menu, "the main menu");
    bench::settle(s);
    const auto set_size = [&](const char* size) {
        std::ofstream(file.string() + ".part") << size << "\n";
        std::filesystem::rename(file.string() + ".part", file);
        return e2e::Clock::now();
    };
    auto from = set_size("60 20");
    const double smaller = ms_until(
        s, [&] { return bench::shows_text_anywhere(s, "needs a console window"); }, from,
        "the notice");
    from = set_size("80 25");
    const double larger = ms_until(
        s, [&] { return bench::shows(s, pages::main_menu); }, from, "the page again");
    return {smaller, larger};
}

// The alert's tones as ALSA's file plugin writes them from wine's audio: pitch and length in
// milliseconds.
std::vector<bench::Tone> alert_tones(const std::filesystem::path& dir)
{
    e2e::Options o = e2e::under_wine(UNITMENU_WINDOWS_EXE);
    o.env.push_back({"ALSA_CONFIG_PATH", bench::alsa_file_config(dir.string())});
    const std::string wav = (dir / "alert.wav").string();
    {
        Session s(o);
        bench::wait_for(s, pages::main_menu, "the main menu");
        s.send("5");
        bench::expect(s.wait_until(
                          [&] {
                              std::error_code error;
                              return std::filesystem::file_size(wav, error) >= 4 * 48000 / 5;
                          },
                          20s),
                      "the two tones written", s);
        // Alone in its console, the program asks in the title for a key before it ends.
        const auto from = s.raw().size();
        s.send("4");
        s.wait_until([&] { return s.raw().find("unitmenu has ended", from) != std::string::npos; },
                     10s);
        s.send(" ");
        bench::expect(s.wait_exit(10s).has_value(), "the end", s);
    }
    const auto sound = bench::read_wav(wav);
    if (!sound) return {};
    auto tones = bench::tones_in(sound->samples, sound->rate);
    for (bench::Tone& tone : tones)
        tone.length = tone.length * 1000 / sound->rate;
    return tones;
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = argc == 2 && std::string(argv[1]) == "--quick";
    if (argc > 2 || (argc == 2 && !quick)) {
        std::cerr << "usage: windows_bench [--quick]\n";
        return 2;
    }
    const int runs = quick ? 5 : 21;
    std::vector<double> own, floor;
    start_to_page(UNITMENU_WINDOWS_EXE); // wine's first start loads what the others find ready
    for (int run = 0; run < runs; ++run) {
        own.push_back(start_to_page(UNITMENU_WINDOWS_EXE));
        floor.push_back(start_to_page(WINDOWS_FLOOR_EXE));
    }
    const double a = bench::median(own), b = bench::median(floor);
    bench::Table table;
    table.add({"1. start to page under wine: unitmenu.exe / floor .exe (median of " +
                   std::to_string(runs) + ")",
               bench::fixed(a, 1) + " ms", "floor " + bench::fixed(b, 1) + " ms",
               bench::fixed(a / b, 2) + "×", "none set", ""});
    std::vector<double> notice, result, smaller, larger;
    char dir_name[] = "/tmp/windows_bench.XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(dir_name);
    for (int run = 0; run < runs; ++run) {
        const auto [n, r] = stays();
        notice.push_back(n);
        result.push_back(r);
        const auto [sm, la] = resize_latency(dir);
        smaller.push_back(sm);
        larger.push_back(la);
    }
    const auto runs_text = " (median of " + std::to_string(runs) + ")";
    table.add({"2. the notice's stay on the terminal" + runs_text,
               bench::fixed(bench::median(notice), 1) + " ms", "the PC's 700 ms", "", "", ""});
    table.add({"3. a result's stay on the terminal" + runs_text,
               bench::fixed(bench::median(result), 1) + " ms", "the PC's 2000 ms", "", "", ""});
    table.add({"4. window made smaller: size set to the notice shown" + runs_text,
               bench::fixed(bench::median(smaller), 1) + " ms", "", "", "100 ms",
               bench::verdict(bench::median(smaller) <= 100)});
    table.add({"5. window made larger: size set to the page shown" + runs_text,
               bench::fixed(bench::median(larger), 1) + " ms", "", "", "100 ms",
               bench::verdict(bench::median(larger) <= 100)});
    const auto tones = alert_tones(dir);
    for (std::size_t i = 0; i < tones.size(); ++i)
        table.add({"6. the alert's tone " + std::to_string(i + 1) + " as played",
                   bench::fixed(tones[i].length, 1) + " ms",
                   bench::fixed(tones[i].hertz, 0) + " Hz", "", "200 ms", ""});
    std::filesystem::remove_all(dir);
    table.note("Both under wine 8 with its server kept running; the floor writes the same 2000 "
               "cells in one WriteConsoleOutputW. The stays and sizes are read from the screen "
               "as it changes; a size is set by window_sizer.exe (tests/windows) in the "
               "program's console, which it looks at every 5 ms.");
    table.print(std::cout);
    return 0;
}
